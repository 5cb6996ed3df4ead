#include "ecaccess/register_helpers.h"

#include "ecaccess/access_profile.h"
#include "ecaccess/transport_table.h"
#include "platform/platform.h"

namespace {

// The poll goes on while at most this many whole seconds have passed, so it lasts 3 to 4 s.
constexpr uint32_t kWaitRegSeconds = 3;

// The profile's line takes the address, mask, value and last byte read; one that shows no last
// byte leaves the last argument unused.
void ReportWaitTimeout(uint32_t addr, uint8_t mask, uint8_t value, uint8_t got) {
    plat::Printf(ActiveAccessProfile().waitRegTimeout, addr, mask, value, got);
}

// The connection must not be null, as its register map is read before ReadReg can check it.
int SetMcuReset(EcConnection* conn, bool hold) {
    uint16_t reg = conn->map.regMcuReset;
    uint8_t byte = 0;
    if (!ReadReg(conn, reg, &byte)) return 0;
    byte = hold ? static_cast<uint8_t>(byte | 0x01) : static_cast<uint8_t>(byte & ~0x01);
    return WriteReg(conn, reg, byte);
}

}  // namespace

int ReadReg(EcConnection* conn, uint32_t addr, uint8_t* byte) {
    return ReadRegs(conn, addr, byte, 1);
}

int WriteReg(EcConnection* conn, uint32_t addr, uint8_t byte) {
    return WriteRegs(conn, addr, &byte, 1);
}

int WaitReg(EcConnection* conn, uint32_t addr, uint8_t mask, uint8_t value, uint8_t* last) {
    return WaitReg(conn, addr, mask, value, last, nullptr);
}

int WaitReg(EcConnection* conn, uint32_t addr, uint8_t mask, uint8_t value, uint8_t* last,
            bool* timedOut) {
    if (timedOut) *timedOut = false;
    if (TraitsOf(conn).answersAtOnce) return 1;
    uint32_t start = plat::Seconds();
    uint8_t byte = 0;
    for (;;) {
        if (!ReadReg(conn, addr, &byte)) return 0;
        if (last) *last = byte;
        if ((byte & mask) == value) return 1;
        if (plat::Seconds() - start > kWaitRegSeconds) break;
    }
    ReportWaitTimeout(addr, mask, value, byte);
    if (timedOut) *timedOut = true;
    return 0;
}

int ModifyReg(EcConnection* conn, uint32_t addr, uint8_t mask, uint8_t value, uint16_t* saved) {
    uint8_t byte = 0;
    if (!ReadReg(conn, addr, &byte)) return 0;
    if (saved) *saved = byte;
    // Bits of `value` outside `mask` would make this comparison fail every time.
    if ((byte & mask) == value) return 1;
    // With byte 0x35, mask 0x0F and value 0x02, this writes 0x32 and `saved` becomes 0x8035.
    if (!WriteReg(conn, addr, static_cast<uint8_t>((byte & ~mask) | value))) return 0;
    if (saved) *saved = static_cast<uint16_t>(byte | kRegModified);
    return 1;
}

int RestoreReg(EcConnection* conn, uint32_t addr, uint16_t saved) {
    if (!(saved & kRegModified)) return 1;
    return WriteReg(conn, addr, static_cast<uint8_t>(saved & 0xFF));
}

int IsEbdFlashChip(const EcConnection* conn) {
    return IsEbdFlashChipId(conn->chipId) ? 1 : 0;
}

int Hold8051(EcConnection* conn) {
    return SetMcuReset(conn, true);
}
int Release8051(EcConnection* conn) {
    return SetMcuReset(conn, false);
}
