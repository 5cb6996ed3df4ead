// The opening sequence of a Vux link: bring the interface up, read its ID byte, identify the chip
// through the interface itself, and learn what depends on the chip (the scratch register of
// Delay, whether the 8051 is already halted, the slow registers).
#include <iterator>

#include "debugif/vux.h"
#include "ecaccess/chip_family.h"
#include "ecaccess/chip_id.h"
#include "platform/platform.h"

namespace {

// Enable is tried for about one second before the last, unmuted attempt: up to 20 times, 50 ms
// apart, and no try begins once a second has passed since the first (an adapter that never
// answers makes each try last its read time-outs).
constexpr int kEnableTries = 20;
constexpr uint32_t kEnablePauseMs = 50;
constexpr uint32_t kEnableForMs = 1000;

struct DelayRegChoice {
    ChipFamily family;
    uint16_t reg;
};

constexpr DelayRegChoice kDelayRegs[] = {
    {ChipFamily::C5x, 0x050A},   {ChipFamily::F7B5x, 0xF024}, {ChipFamily::F7DAx, 0x1424},
    {ChipFamily::F5D2x, 0x1424}, {ChipFamily::F7A46, 0x1424}, {ChipFamily::F4F8x, 0x1424},
    {ChipFamily::F4F9x, 0x1424}, {ChipFamily::F6E0x, 0x1424},
};
constexpr uint16_t kDefaultDelayReg = 0xFF24;

uint16_t DelayRegFor(uint16_t chipId) {
    ChipFamily family = FamilyOf(chipId);
    for (const DelayRegChoice& choice : kDelayRegs) {
        if (choice.family == family) return choice.reg;
    }
    return kDefaultDelayReg;
}

// The chip-ID probe reads and writes one byte at a time through the link being opened.
int ReadThroughVux(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    return static_cast<CVux*>(ctx)->Read(addr, buf, len);
}

int WriteThroughVux(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    return static_cast<CVux*>(ctx)->Write(addr, buf, len);
}

}  // namespace

// While the target wakes up its answers are not yet framed, so the first tries keep the
// acknowledge messages to themselves; the last one shows why it failed. Only a success among
// the first tries is recorded, so only that one owes a Disable. An interrupt (held while the
// link opens) ends the tries: the open fails and the interrupt, honoured at the close, says why.
int CVux::OpenLink() {
    quiet = 1;
    const uint32_t first = plat::TickMs();
    for (int i = 0; i < kEnableTries; ++i) {
        if (i > 0 && plat::TickMs() - first >= kEnableForMs) break;
        enabled_ = Enable();
        if (enabled_ || plat::InterruptPending()) break;
        plat::SleepMs(kEnablePauseMs);
    }
    quiet = 0;
    if (enabled_) return 1;
    if (plat::InterruptPending()) return 0;
    if (Enable()) return 1;
    plat::Printf("Failed to enalbe VUX\n");
    return 0;
}

int CVux::Identify() {
    EcBus bus{this, nullptr, ReadThroughVux, WriteThroughVux, 0};
    EcConnection conn{&bus, 0, 0, {}};
    ChipIdentity id{};
    if (!ReadChipId(&conn, &id)) return 0;
    chipId_ = id.chipId;
    return 1;
}

// A 6E0x is not asked; a failed status read leaves the state clear.
void CVux::ReadHaltedState() {
    halted_ = false;
    if (FamilyOf(chipId_) == ChipFamily::F6E0x) return;
    uint8_t status = 0;
    Begin();
    Queue(&kVuxStatus, 1, 1, 0);
    if (End(&status, 1) && (status & kVuxStatusHalted)) halted_ = true;
}

int CVux::FailOpen() {
    opened_ = 0;
    CloseSession();
    return 0;
}

int CVux::ReadId() {
    halted_ = false;
    if (!OpenLink() || plat::InterruptPending()) return FailOpen();
    Begin();
    Queue(&kVuxId, 1, 1, 0);
    if (!End(&idByte_, 1)) {
        plat::Printf("ReadId() of VUX failed\n");
        return FailOpen();
    }
    if (!Identify()) return FailOpen();
    delayReg_ = DelayRegFor(chipId_);
    ReadHaltedState();
    if (!BuildSlowRegRanges()) return FailOpen();
    opened_ = 1;
    return 1;
}
