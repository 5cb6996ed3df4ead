/*
 * Plays the EC's normal firmware: it answers a mailbox register, takes command bytes from the host
 * ports and tracks whether it is stepped aside or in flash mode. Nothing runs by itself; Work
 * applies whatever has fallen due up to a given time, and the register accesses and state queries
 * settle the core before they look. Commands go through a table to handlers that change the state
 * or log a problem when the host breaks the expected order.
 */
#include "bench/models/ec_firmware.h"

#include <algorithm>
#include <cstdarg>

#include "bench/models/kbc_ports.h"

namespace bench {

// Port and value must both match, so the same byte on the other port is a different command.
const NormalFirmware::CommandRow NormalFirmware::kCommands[] = {
    {kKbcCommandPort, kKbcFlashMode, &NormalFirmware::FlashMode},
    {kKbcCommandPort, kKbcStepAsideFirst, &NormalFirmware::StepAsideFirst},
    {kKbcCommandPort, kKbcStepAside, &NormalFirmware::StepAside},
    {kKbcCommandPort, kKbcResume, &NormalFirmware::Resume},
    {kAcpiCommandPort, kAcpiFlashModeEnd, &NormalFirmware::FlashModeEnd},
};

NormalFirmware::NormalFirmware(plat::VirtualClock& clock, EcChip& chip, McuCore& core)
    : clock_(clock), chip_(chip), core_(core) {}

void NormalFirmware::Attach() {
    chip_.AttachRegisters(kRegMailbox, 1, this);
    chip_.AttachRegisters(kRegFlashMode, 1, this);
}

// A firmware that starts after a flash mode clears 0xF710 once it is up. Being stepped aside does
// not survive a restart.
void NormalFirmware::Started(uint64_t atUs) {
    running_ = true;
    runningSinceUs_ = atUs;
    armed_ = false;
    steppedAside_ = false;
    clearFlashUs_.reset();
    // flashMode_ is left alone, so that FlashModeEnd can still tell after the restart that the
    // mode was begun.
    if (chip_.Peek(kRegFlashMode) == kFlashModeReady) clearFlashUs_ = atUs + kRestartUs;
}

// What was due before the stop still happened.
void NormalFirmware::Stopped(uint64_t atUs) {
    // Must come before running_ is cleared, while the firmware still counts as running.
    Work(atUs);
    running_ = false;
}

void NormalFirmware::Settle(uint64_t nowUs) {
    Work(nowUs);
}

void NormalFirmware::Work(uint64_t uptoUs) {
    if (requestUs_ && Answers()) {
        // A request made before the firmware started waits its full answer time from the start:
        // requested at 100 and running since 500, it falls due at 500 + kMailboxAnswerUs.
        const uint64_t due = std::max(*requestUs_, runningSinceUs_) + kMailboxAnswerUs;
        if (uptoUs >= due) {
            requestUs_.reset();
            // Poke writes the array directly; a host Write would come back to WriteRegister, as
            // this device claims the register.
            chip_.Poke(kRegMailbox, kMailboxAnswer);
        }
    }
    if (clearFlashUs_ && Answers() && uptoUs >= *clearFlashUs_) {
        clearFlashUs_.reset();
        chip_.Poke(kRegFlashMode, 0x00);
    }
    if (ports_) ports_->SettleChannels(uptoUs);
}

uint8_t NormalFirmware::ReadRegister(uint16_t addr) {
    core_.Settle();
    // Peek for the same reason: Read would hand the access back to this method without end.
    return chip_.Peek(addr);
}

void NormalFirmware::WriteRegister(uint16_t addr, uint8_t value) {
    // Settling before the store keeps work already due from being applied on top of the host's new
    // value.
    core_.Settle();
    chip_.Poke(addr, value);
    if (addr != kRegMailbox) return;
    // Any mailbox write drops a pending request, and a repeated request starts its answer time
    // anew.
    requestUs_.reset();
    if (value == kMailboxRequest) requestUs_ = clock_.NowUs();
}

std::optional<uint64_t> NormalFirmware::TakeTime(uint64_t writtenUs) const {
    if (!Answers()) return std::nullopt;
    // A byte written before the firmware was running is taken kTakeUs after the start, not after
    // the write.
    return std::max(writtenUs, runningSinceUs_) + kTakeUs;
}

void NormalFirmware::Take(uint16_t port, uint8_t value, bool command, uint64_t atUs) {
    // Logged before any check, so the log also holds bytes that are then reported as problems.
    log_.push_back({port, value, atUs});
    if (!command) {
        Problem("data byte %02X at port %02X: no command asked for one", value, port);
        return;
    }
    Command(port, value, atUs);
}

void NormalFirmware::Command(uint16_t port, uint8_t value, uint64_t atUs) {
    // Arming lasts for one command. It is cleared up front so that an unknown command disarms too,
    // and put back only for a matching handler, which reads it if it needs to and then sets its
    // own value.
    const bool armed = armed_;
    armed_ = false;
    for (const CommandRow& row : kCommands) {
        if (row.port != port || row.value != value) continue;
        armed_ = armed;
        (this->*row.run)(atUs);
        return;
    }
    Problem("%s command %02X on port %02X is not one the firmware takes",
            port == kKbcCommandPort ? "KBC" : "ACPI", value, port);
}

void NormalFirmware::FlashMode(uint64_t) {
    armed_ = false;
    flashMode_ = true;
    chip_.Poke(kRegFlashMode, kFlashModeReady);
}

void NormalFirmware::StepAsideFirst(uint64_t) {
    armed_ = true;
}

void NormalFirmware::StepAside(uint64_t) {
    const bool armed = armed_;
    armed_ = false;
    if (!armed) {
        Problem("KBC command %02X without %02X right before it: the firmware does not step aside",
                kKbcStepAside, kKbcStepAsideFirst);
        return;
    }
    steppedAside_ = true;
}

void NormalFirmware::Resume(uint64_t) {
    armed_ = false;
    // Reported but not refused: the state ends as not stepped aside either way.
    if (!steppedAside_) {
        Problem("KBC command %02X while the firmware is not stepped aside (no %02X %02X before it)",
                kKbcResume, kKbcStepAsideFirst, kKbcStepAside);
    }
    steppedAside_ = false;
}

void NormalFirmware::FlashModeEnd(uint64_t) {
    armed_ = false;
    if (!flashMode_) {
        Problem("ACPI command %02X without KBC command %02X before it", kAcpiFlashModeEnd,
                kKbcFlashMode);
    } else if (chip_.Peek(kRegFlashMode) != 0x00) {
        Problem("ACPI command %02X while %04X = %02X: the firmware was not restarted after %02X",
                kAcpiFlashModeEnd, kRegFlashMode, chip_.Peek(kRegFlashMode), kKbcFlashMode);
    }
    flashMode_ = false;
}

bool NormalFirmware::SteppedAside() const {
    core_.Settle();
    return steppedAside_;
}

bool NormalFirmware::InFlashMode() const {
    core_.Settle();
    return flashMode_;
}

const std::vector<NormalFirmware::Taken>& NormalFirmware::Log() const {
    core_.Settle();
    return log_;
}

// Built from the current state rather than logged, so a line disappears once the closing command
// is taken.
std::vector<std::string> NormalFirmware::UnsafeState() const {
    core_.Settle();
    std::vector<std::string> lines;
    if (steppedAside_) {
        lines.push_back("firmware: left stepped aside (9C without 8F after it)");
    }
    if (flashMode_) {
        lines.push_back("firmware: left in the flash mode D8 began (no 8C on port 66 after it)");
    }
    return lines;
}

std::vector<std::string> NormalFirmware::Problems() const {
    std::vector<std::string> all = problems_.Lines();
    for (const std::string& line : UnsafeState())
        all.push_back(line);
    return all;
}

void NormalFirmware::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
