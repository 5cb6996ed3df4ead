/*
 * Plays a program running on the 8051: it starts, comes up after a fixed time, serves commands
 * from the RAM buffers and leaves. No timer drives this. Started and LeaveCommand set due times,
 * and Settle compares them with the clock whenever the core brings things up to date, so the
 * register methods and Up settle the core before they answer. The flash is judged open or closed
 * once, at the start, and the erase and program commands go by that result for the whole run.
 */
#include "bench/models/bootstrap_code.h"

#include <cstdarg>

namespace bench {
namespace {

constexpr uint16_t kFamilies[] = {0x4F80, 0x4F90};

// What opens the flash to the code, each register with the value the start writes there (the
// first takes the family's unlock value).
constexpr uint16_t kRegUnlock = 0x1024;
constexpr uint16_t kRegOpenA = 0x1000;
constexpr uint8_t kOpenA = 0x80;
constexpr uint16_t kRegOpenB = 0x1001;
constexpr uint8_t kOpenB = 0x00;

}  // namespace

const BootstrapCode::CommandRow BootstrapCode::kCommands[] = {
    {kCmdEraseSector, &BootstrapCode::EraseSector}, {kCmdRead, &BootstrapCode::Read},
    {kCmdProgramPage, &BootstrapCode::ProgramPage}, {kCmdChecksum, &BootstrapCode::Checksum},
    {kCmdLeave, &BootstrapCode::LeaveCommand},
};

bool BootstrapCode::FamilyHasIt(uint16_t chipId) {
    for (uint16_t family : kFamilies) {
        // The low digit of the ID is ignored: 0x4F85 gives 0x4F80 and matches, 0x4FA0 matches
        // neither family.
        if ((chipId & 0xFFF0) == family) return true;
    }
    return false;
}

BootstrapCode::BootstrapCode(plat::VirtualClock& clock, EcChip& chip, McuCore& core,
                             EbdFlashController& flash)
    : chip_(chip),
      core_(core),
      controller_(flash),
      flash_(flash, "bootstrap code: "),
      buffers_(clock, chip, core, kBufferBase, *this) {
    flash_.ProtectWrites(0, kBootstrapCodeSize);
}

void BootstrapCode::Attach() {
    chip_.AttachRegisters(kRegControl, 1, this);
    buffers_.Attach();
}

void BootstrapCode::Install() {
    // Goes straight to the cells, past the write protection that the constructor puts on this
    // range for commands.
    PutBootstrapCode(controller_.ArrayCells());
}

bool BootstrapCode::Selected() const {
    return chip_.Peek(kRegControl) & kSelectBit;
}

bool BootstrapCode::Present() const {
    return HoldsBootstrapCode(controller_.Array().Cells());
}

void BootstrapCode::Started(uint64_t atUs) {
    running_ = true;
    up_ = false;
    upUs_ = atUs + kStartUs;
    // A leave still pending from an earlier run must not end the new one.
    leaveUs_.reset();
    CheckStart();
}

void BootstrapCode::CheckStart() {
    const uint8_t watchdog = chip_.Peek(kRegWatchdog);
    // Both bits must be set: 0x48 passes, and so does 0xFF, but 0x40 alone is reported. The code
    // starts all the same.
    if ((watchdog & kWatchdogStopped) != kWatchdogStopped) {
        Problem("started with the watchdog running (%04X = %02X, not with %02X set)", kRegWatchdog,
                watchdog, kWatchdogStopped);
    }
    const uint8_t control = chip_.Peek(kRegControl);
    if ((control & kBufferBits) != kBufferBits) {
        Problem("started with %04X = %02X: bits 4 and 5 (its RAM buffers) are not set", kRegControl,
                control);
    }
    const uint8_t unlock = controller_.Family().unlockValue;
    // Kept until the next start: writing these registers later neither opens nor closes the flash
    // for the running code.
    flashOpen_ = chip_.Peek(kRegUnlock) == unlock && chip_.Peek(kRegOpenA) == kOpenA &&
                 chip_.Peek(kRegOpenB) == kOpenB;
    if (flashOpen_) return;
    Problem(
        "started with %04X = %02X, %04X = %02X, %04X = %02X, not %02X, %02X, %02X: the flash "
        "is not open to it",
        kRegUnlock, chip_.Peek(kRegUnlock), kRegOpenA, chip_.Peek(kRegOpenA), kRegOpenB,
        chip_.Peek(kRegOpenB), unlock, kOpenA, kOpenB);
}

void BootstrapCode::Stopped(uint64_t atUs) {
    // If the code was due up before the stop, it comes up first, at its own time. Started at 5000,
    // it is due at 7000: a stop at 8000 still sets the up bit and opens the buffers before closing
    // them, a stop at 6000 does neither.
    if (running_ && !up_ && atUs >= upUs_) ComeUp(upUs_);
    buffers_.Close(atUs);
    running_ = false;
    up_ = false;
    leaveUs_.reset();
}

void BootstrapCode::Settle(uint64_t nowUs) {
    // Each step gets the time it was due, not `nowUs`, so a late call gives the same result as a
    // punctual one.
    if (running_ && !up_ && nowUs >= upUs_) ComeUp(upUs_);
    buffers_.Settle(nowUs);
    // Last, because settling the buffers may run command 0x80, which sets `leaveUs_`; a leave that
    // is already due then happens in this same call.
    if (leaveUs_ && nowUs >= *leaveUs_) Leave(*leaveUs_);
}

void BootstrapCode::ComeUp(uint64_t atUs) {
    up_ = true;
    chip_.Poke(kRegControl, chip_.Peek(kRegControl) | kUpBit);
    buffers_.Open(atUs);
}

// The code jumps to the normal firmware; the 8051 is not reset.
void BootstrapCode::Leave(uint64_t atUs) {
    // Cleared first so that one command gives one leave. The buffer bits stay in the register:
    // 0x33 becomes 0x30.
    leaveUs_.reset();
    chip_.Poke(kRegControl, chip_.Peek(kRegControl) & ~(kSelectBit | kUpBit));
    core_.HandOver(McuProgram::NormalFirmware, atUs);
}

void BootstrapCode::ResetSelection() {
    chip_.Poke(kRegControl, chip_.Peek(kRegControl) & ~(kSelectBit | kUpBit));
}

uint8_t BootstrapCode::ReadRegister(uint16_t addr) {
    // Without this a host polling the register would miss an up bit that fell due since the last
    // access.
    core_.Settle();
    return chip_.Peek(addr);
}

void BootstrapCode::WriteRegister(uint16_t addr, uint8_t value) {
    // Changes already due go in before the host's value. The other way round, coming up late would
    // set bit 1 in what the host has just written.
    core_.Settle();
    chip_.Poke(addr, value);
}

std::vector<std::string> BootstrapCode::Problems() const {
    std::vector<std::string> all = problems_.Lines();
    for (const std::string& line : flash_.Problems())
        all.push_back(line);
    return all;
}

bool BootstrapCode::Up() const {
    core_.Settle();
    return up_;
}

std::string BootstrapCode::Unserved() const {
    // Tested before `up_`, which is still true while the code is leaving. An empty answer means
    // that commands are served.
    if (leaveUs_) return "the bootstrap code is leaving (after command 80)";
    if (up_) return {};
    if (running_) return "the bootstrap code is still starting";
    return core_.Doing();
}

RamOutcome BootstrapCode::Run(const RamCommand& command, RamData& data) {
    for (const CommandRow& row : kCommands) {
        if (row.command == command.command) return (this->*row.run)(command, data);
    }
    return EcCodeFlash::Answer(kRamErrorInvalidCommand);
}

std::optional<RamOutcome> BootstrapCode::Locked() const {
    // An empty result lets the command go on; otherwise the caller returns the refusal as its
    // answer.
    if (flashOpen_) return std::nullopt;
    return EcCodeFlash::Answer(kRamErrorWriteProtected);
}

RamOutcome BootstrapCode::EraseSector(const RamCommand& c, RamData&) {
    using A = EcCodeFlash::Access;
    // Address and size are judged before the closed flash, so a command wrong in both ways gets
    // the address or size error.
    if (auto refused = flash_.Refusal(kRamOnePage, c.address, c.size, A::Write)) return *refused;
    if (auto refused = Locked()) return *refused;
    return flash_.ErasePage(c.address);
}

RamOutcome BootstrapCode::Read(const RamCommand& c, RamData& data) {
    using A = EcCodeFlash::Access;
    if (auto refused = flash_.Refusal(kRamPiece, c.address, c.size, A::Read)) return *refused;
    return flash_.Read(c.address, c.size, data);
}

// The whole data area goes into the page, whatever part of it the host filled.
RamOutcome BootstrapCode::ProgramPage(const RamCommand& c, RamData& data) {
    using A = EcCodeFlash::Access;
    if (auto refused = flash_.Refusal(kRamOnePage, c.address, c.size, A::Write)) return *refused;
    if (auto refused = Locked()) return *refused;
    // Erasing first lets the data go over bytes that are all 0xFF. The host waits for both times,
    // added together below.
    const RamOutcome erase = flash_.ErasePage(c.address);
    const RamOutcome program = flash_.Program(c.address, data);
    return {kRamErrorNone, erase.us + program.us, 0};
}

RamOutcome BootstrapCode::Checksum(const RamCommand&, RamData&) {
    const std::span<const uint8_t> cells = controller_.Array().Cells();
    const std::optional<uint32_t> length = NormalCodeLength(cells);
    if (!length) return EcCodeFlash::Answer(kRamErrorNoNormalCodeHeader);
    // Part of a KiB counts as a whole one: 1024 bytes take 40 us, 1025 bytes take 80 us.
    const uint64_t us = (*length + 1023) / 1024 * kChecksumUsPerKiB;
    const uint8_t error =
        CheckNormalCode(cells) == NormalCodeCheck::Good ? kRamErrorNone : kRamErrorBadChecksum;
    return {error, us, 0};
}

RamOutcome BootstrapCode::LeaveCommand(const RamCommand& c, RamData&) {
    // Only the time is set here; Settle does the leaving, so the host can still see this command
    // answered. The delay counts from the command's start.
    leaveUs_ = c.startUs + kLeaveUs;
    return {kRamErrorNone, kLeaveUs, 0};
}

void BootstrapCode::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

bool InstallBootstrapCode(EcChip& chip) {
    BootstrapCode* code = chip.FindRegisters<BootstrapCode>();
    // Null when the chip carries no such model, and then nothing is written.
    if (!code) return false;
    code->Install();
    return true;
}

}  // namespace bench
