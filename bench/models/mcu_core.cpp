/*
 * Tracks an 8051 on the virtual clock: which of the added programs runs, whether it is held, and
 * whether the chip is in a watchdog reset. Time moves on when somebody asks: register accesses and
 * state queries settle first, which ends a reset that is due and lets the programs catch up. A
 * change of the hold bit stops or boots a program, and a watchdog write starts a timed reset that
 * ends in a boot. The order of the AddCode calls matters, since Boot takes the first program that
 * is selected.
 */
#include "bench/models/mcu_core.h"

#include <cstdarg>
#include <cstdio>
#include <span>

namespace bench {
namespace {

struct ResetRow {
    uint16_t family;  // chip ID & 0xFFF0
    uint16_t reg;
    bool watchdog;
};

constexpr uint16_t kDefaultResetRegister = 0xFF14;
constexpr ResetRow kResetRows[] = {
    {0x7B50, 0xF010, true},
    {0x0C50, 0x0507, false},
};

// The low four bits of the ID do not count: 0x7B52 & 0xFFF0 is 0x7B50, which gives reset register
// 0xF010. Null means a family without a row, which uses the default register.
const ResetRow* RowOf(uint16_t chipId) {
    for (const ResetRow& row : kResetRows) {
        if ((chipId & 0xFFF0) == row.family) return &row;
    }
    return nullptr;
}

// A register value the watchdog reset sequence leaves before the watchdog fires.
struct SequenceStep {
    uint16_t reg;
    uint8_t value;
};

constexpr SequenceStep k7B5xSequence[] = {{0xF00E, 0x00}, {0xFE82, 0x00}, {0xFE83, 0x10}};
constexpr SequenceStep kDefaultSequence[] = {{0xFE83, 0xC0}};

}  // namespace

const char* McuProgramName(McuProgram program) {
    switch (program) {
        case McuProgram::NormalFirmware:
            return "the normal firmware";
        case McuProgram::MaskRomCode:
            return "the mask-ROM code";
        case McuProgram::BootstrapCode:
            return "the bootstrap code";
        case McuProgram::None:
            break;
    }
    return "no program";
}

uint16_t McuCore::ResetRegisterOf(uint16_t chipId) {
    const ResetRow* row = RowOf(chipId);
    return row ? row->reg : kDefaultResetRegister;
}

// A family without a row has the watchdog too; it is missing only where a row says so, as for
// 0x0C50.
McuCore::McuCore(plat::VirtualClock& clock, EcChip& chip)
    : clock_(clock),
      chip_(chip),
      resetReg_(ResetRegisterOf(chip.ChipId())),
      hasWatchdog_(!RowOf(chip.ChipId()) || RowOf(chip.ChipId())->watchdog) {}

void McuCore::Attach() {
    chip_.AttachRegisters(resetReg_, 1, this);
    if (hasWatchdog_) chip_.AttachRegisters(kRegWatchdog, 1, this);
}

// A fresh chip runs its normal firmware from power-up.
void McuCore::AddCode(McuCode& code) {
    codes_.push_back(&code);
    // Any other program, or one added while the 8051 is busy or held, is just listed and waits for
    // a Boot or HandOver. The start here does not ask Selected().
    if (code.Kind() != McuProgram::NormalFirmware || running_ || held_) return;
    running_ = &code;
    code.Started(clock_.NowUs());
}

uint8_t McuCore::ReadRegister(uint16_t addr) {
    Settle();
    return chip_.Peek(addr);
}

void McuCore::WriteRegister(uint16_t addr, uint8_t value) {
    // Settling before the poke lets the programs catch up to now with the old register value still
    // in place.
    Settle();
    chip_.Poke(addr, value);
    if (addr == kRegWatchdog) return Watchdog(value);
    WriteReset(value);
}

// While the chip resets the 8051 is in reset whatever the bit says; the end of the reset clears
// it.
void McuCore::WriteReset(uint8_t value) {
    const bool held = value & kHoldBit;
    // Only a change of the bit acts, so writing 0 again does not restart the running program.
    if (resetting_ || held == held_) return;
    held_ = held;
    if (held) {
        Stop(clock_.NowUs());
    } else {
        Boot(clock_.NowUs());
    }
    Settle();
}

void McuCore::Settle() const {
    // Const queries have to bring the state up to date as well, hence the cast; a McuCore object
    // must therefore not itself be declared const.
    const_cast<McuCore*>(this)->SettleNow();
}

void McuCore::SettleNow() {
    // A program's Settle may call back into the core, as MaskRomCode::Up() does. The nested call
    // returns at once instead of recursing, and sees the state as far as this pass has got.
    if (settling_) return;
    settling_ = true;
    const uint64_t now = clock_.NowUs();
    // The reset ends before the programs settle, so the one it boots catches up in the same pass.
    // With the reset due at 1000 and the settle at 5000, the program starts as of 1000 and is then
    // settled to 5000.
    if (resetting_ && now >= resetDoneUs_) FinishReset();
    for (McuCode* code : codes_)
        code->Settle(now);
    settling_ = false;
}

bool McuCore::Resetting() const {
    Settle();
    return resetting_;
}

McuProgram McuCore::Running() const {
    Settle();
    if (resetting_ || Held() || !running_) return McuProgram::None;
    return running_->Kind();
}

std::string McuCore::Doing() const {
    Settle();
    if (resetting_) return "the chip is in its watchdog reset";
    if (Held()) return "the 8051 is held in reset";
    if (!running_) return "no program runs";
    return std::string(McuProgramName(running_->Kind())) + " runs";
}

// Empty only when the normal firmware runs. Reset and hold are tested first because Running()
// reports both as None.
std::vector<std::string> McuCore::UnsafeState() const {
    Settle();
    char line[120];
    if (resetting_) return {"8051: the run ended during the chip's watchdog reset"};
    if (Held()) {
        std::snprintf(line, sizeof line, "8051: left held in reset (bit 0 of %04X set)", resetReg_);
        return {line};
    }
    const McuProgram running = Running();
    if (running == McuProgram::NormalFirmware) return {};
    if (running == McuProgram::None) return {"8051: left running no program"};
    std::snprintf(line, sizeof line, "8051: left running %s, not the normal firmware",
                  McuProgramName(running));
    return {line};
}

std::vector<std::string> McuCore::Problems() const {
    // The state lines go into a copy of the log, so they are not kept and a later call judges the
    // state afresh.
    std::vector<std::string> all = problems_.Lines();
    for (const std::string& line : UnsafeState())
        all.push_back(line);
    return all;
}

// Switches programs without a hold or a reset, and without asking Selected() or Present(). If
// `next` was not added, the 8051 is left with no program.
void McuCore::HandOver(McuProgram next, uint64_t atUs) {
    Stop(atUs);
    running_ = Find(next);
    if (running_) running_->Started(atUs);
}

// Works through the register as a host write does and keeps its other bits. During a watchdog
// reset WriteReset ignores the change, and FinishReset clears the bit again.
void McuCore::Hold() {
    Settle();
    const auto value = static_cast<uint8_t>(chip_.Peek(resetReg_) | kHoldBit);
    chip_.Poke(resetReg_, value);
    WriteReset(value);
}

void McuCore::Release() {
    Settle();
    const auto value = static_cast<uint8_t>(chip_.Peek(resetReg_) & ~kHoldBit);
    chip_.Poke(resetReg_, value);
    WriteReset(value);
}

McuCode* McuCore::Find(McuProgram program) const {
    for (McuCode* code : codes_) {
        if (code->Kind() == program) return code;
    }
    return nullptr;
}

// The first selected program runs; one that is selected but not there leaves the 8051 idle.
void McuCore::Boot(uint64_t atUs) {
    Stop(atUs);
    for (McuCode* code : codes_) {
        if (!code->Selected()) continue;
        if (!code->Present()) return;
        running_ = code;
        code->Started(atUs);
        return;
    }
}

void McuCore::Stop(uint64_t atUs) {
    if (!running_) return;
    McuCode* stopping = running_;
    // Cleared before the call, so that a query made from Stopped() finds no program running and a
    // nested Stop does nothing.
    running_ = nullptr;
    stopping->Stopped(atUs);
}

void McuCore::Watchdog(uint8_t value) {
    // A second trigger during a reset is ignored and does not lengthen it.
    if (!(value & kWatchdogReset) || resetting_) return;
    // This comes before the stop and the cleared selections, while Doing() can still name the
    // running program. It only logs: the reset goes ahead whatever it finds.
    CheckResetSequence();
    Stop(clock_.NowUs());
    // Selections are dropped before FinishReset boots; otherwise the mask-ROM code, with bit 0 of
    // 0xF012 still set, could be chosen again.
    for (McuCode* code : codes_)
        code->ResetSelection();
    resetting_ = true;
    resetDoneUs_ = clock_.NowUs() + kWatchdogResetUs;
}

void McuCore::CheckResetSequence() {
    if (!Held()) {
        Problem("watchdog reset (%04X = %02X) while %s: the 8051 was not held first", kRegWatchdog,
                chip_.Peek(kRegWatchdog), Doing().c_str());
    }
    const bool is7B5x = (chip_.ChipId() & 0xFFF0) == 0x7B50;
    // A 7B52 is checked for 0x00 in 0xF00E and 0xFE82 and 0x10 in 0xFE83, other families for 0xC0
    // in 0xFE83 alone. Each mismatch gets its own line.
    for (const SequenceStep& step : is7B5x ? std::span<const SequenceStep>(k7B5xSequence)
                                           : std::span<const SequenceStep>(kDefaultSequence)) {
        const uint8_t value = chip_.Peek(step.reg);
        if (value == step.value) continue;
        Problem("watchdog reset with %04X = %02X, not %02X", step.reg, value, step.value);
    }
}

// The reset releases the 8051, which starts what the reset selections give: the normal firmware.
void McuCore::FinishReset() {
    // The flags and the hold bit are cleared before Boot, so a program that looks at the core from
    // Started() finds the 8051 released.
    resetting_ = false;
    chip_.Poke(resetReg_, chip_.Peek(resetReg_) & ~kHoldBit);
    held_ = false;
    Boot(resetDoneUs_);
}

void McuCore::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
