#include "flashtool/reset_modes.h"

#include "ecaccess/register_helpers.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kRegMcuHold = 0xFF14;  // bit 0 holds the 8051 in reset
constexpr uint16_t kRegWdt = 0xFE80;
constexpr uint16_t kRegAsk = 0xFF01;      // mode 1
constexpr uint8_t kAsk = 0x02;
constexpr uint8_t kAskAnswer = 0x82;
constexpr uint16_t kRegKbcAnswer = 0xF710;  // mode 2

constexpr uint16_t kKbcPort = 0x64;   // command when written, status when read
constexpr uint16_t kAcpiPort = 0x66;  // the ACPI EC command port
constexpr uint8_t kKbcInputFull = 0x02;
constexpr int kKbcTries = 100;
constexpr uint32_t kKbcPollMs = 30;

constexpr uint8_t kKbcEnterMode2 = 0xD8;
constexpr uint8_t kKbcEnterMode3a = 0x8E;
constexpr uint8_t kKbcEnterMode3b = 0x9C;
constexpr uint8_t kKbcLeaveMode3 = 0x8F;
constexpr uint8_t kAcpiLeaveMode2 = 0x8C;

constexpr uint32_t kMode2SettleMs = 100;
constexpr uint32_t kMode3SettleMs = 1200;
constexpr uint32_t kReleaseSettleMs = 200;
constexpr int kReleaseReads = 6;

int WriteKbc(uint8_t command) {
    if (!WaitKbcInput()) return 0;
    plat::Out8(kKbcPort, command);
    return 1;
}

int Hold(EcConnection* conn, uint8_t held, ResetEntry* entry) {
    entry->held = true;
    return WriteReg(conn, kRegMcuHold, held);
}

int EnterMode0(EcConnection* conn, uint8_t held, ResetEntry* entry) {
    uint8_t wdt = 0;
    if (!ReadReg(conn, kRegWdt, &wdt)) return 0;
    uint8_t w = static_cast<uint8_t>((wdt & 0xC8) | 0x48);
    return WriteReg(conn, kRegWdt, w) && Hold(conn, held, entry) && WriteReg(conn, kRegWdt, w) &&
           Hold(conn, held, entry);
}

// The hold's own result is not looked at: the firmware has stepped aside already.
int EnterMode1(EcConnection* conn, uint8_t held, ResetEntry* entry) {
    entry->asked = true;
    if (!WriteReg(conn, kRegAsk, kAsk) || !WaitReg(conn, kRegAsk, 0xFF, kAskAnswer, nullptr))
        return 0;
    Hold(conn, held, entry);
    return 1;
}

int EnterMode2(EcConnection* conn, uint8_t held, ResetEntry* entry) {
    if (!WaitKbcInput()) return 0;
    entry->asked = true;
    plat::Out8(kKbcPort, kKbcEnterMode2);
    if (!WaitKbcInput()) return 0;
    plat::SleepMs(kMode2SettleMs);
    if (!WaitReg(conn, kRegKbcAnswer, 0xFF, 0x02, nullptr)) return 0;
    Hold(conn, held, entry);
    return 1;
}

int EnterMode3(ResetEntry* entry) {
    if (!WaitKbcInput()) return 0;
    entry->asked = true;
    plat::Out8(kKbcPort, kKbcEnterMode3a);
    if (!WriteKbc(kKbcEnterMode3b) || !WaitKbcInput()) return 0;
    plat::SleepMs(kMode3SettleMs);
    return 1;
}

// Lets the 8051 go, and reads the reset register back until it shows the 8051 let go in two reads
// in a row: a release lost or garbled on its way, or one read that showed the hold bit clear
// while it was set, would end the run with the 8051 held and the firmware stopped. Whether a
// release was written.
bool ReleaseHold(EcConnection* conn) {
    bool written = false;
    int clear = 0;
    for (int i = 0; i < kReleaseReads && clear < 2; ++i) {
        uint8_t hold = 0;
        if (!ReadReg(conn, kRegMcuHold, &hold)) break;
        if (!(hold & 0x01)) {
            ++clear;
            continue;
        }
        clear = 0;
        written = WriteReg(conn, kRegMcuHold, hold & ~0x01) || written;
    }
    return written;
}

// Sets `bits` in the register, keeping the rest.
int SetBits(EcConnection* conn, uint16_t addr, uint8_t bits) {
    uint8_t value = 0;
    return ReadReg(conn, addr, &value) && WriteReg(conn, addr, value | bits);
}

}  // namespace

int WaitKbcInput() {
    for (int i = 0; i < kKbcTries; ++i) {
        if ((plat::In8(kKbcPort) & kKbcInputFull) == 0) return 1;
        plat::SleepMs(kKbcPollMs);
    }
    if (!silent)
        plat::Printf("Wait port %X bitMask %02X to be %02X timeout!\n", kKbcPort, kKbcInputFull, 0);
    return 0;
}

int EnterResetMode(EcConnection* conn, int32_t mode, ResetEntry* entry) {
    *entry = {mode, false, false, false};
    if (mode == kNoResetMode) {
        entry->complete = true;
        return 1;
    }
    uint8_t hold = 0;
    if (!ReadReg(conn, kRegMcuHold, &hold)) return 0;
    uint8_t held = hold | 0x01;
    int ok = 0;
    switch (mode) {
        case 0:
            ok = EnterMode0(conn, held, entry);
            break;
        case 1:
            ok = EnterMode1(conn, held, entry);
            break;
        case 2:
            ok = EnterMode2(conn, held, entry);
            break;
        default:
            ok = EnterMode3(entry);
            break;
    }
    entry->complete = ok != 0;
    return ok;
}

int ResetModeExtras(EcConnection* conn, int32_t mode) {
    if (mode != 3) return 1;
    return SetBits(conn, 0xF028, 0x08) && SetBits(conn, 0xFC00, 0x80) &&
           WriteReg(conn, 0xFE89, 0x09);
}

// Mode 3's leave goes to the keyboard controller only after an entry that saw its input buffer
// empty at the end; after one that did not, it waits for the buffer like every other command, and
// a buffer that stays full gets nothing: a byte written there would take the place of the one
// the firmware has not taken.
void ExitResetMode(EcConnection* conn, const ResetEntry& entry) {
    if (entry.mode == kNoResetMode) return;
    if (entry.mode == 3) {
        if (!entry.asked || (!entry.complete && !WaitKbcInput())) return;
        plat::Out8(kKbcPort, kKbcLeaveMode3);
        return;
    }
    if (entry.held && ReleaseHold(conn)) plat::SleepMs(kReleaseSettleMs);
    if (entry.mode != 2 || !entry.asked) return;
    WaitReg(conn, kRegKbcAnswer, 0xFF, 0x00, nullptr);
    plat::Out8(kAcpiPort, kAcpiLeaveMode2);
}
