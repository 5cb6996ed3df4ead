#include "ecaccess/ebd_info.h"

#include "ecaccess/access_profile.h"
#include "ecaccess/register_helpers.h"

namespace {

bool Is7B5x(const EcConnection* conn) {
    return FamilyOf(conn->chipId) == ChipFamily::F7B5x;
}

uint8_t AddressByte(uint32_t address, int shift) {
    return static_cast<uint8_t>((address >> shift) & 0xFF);
}

// A 7B5x has 16-bit information addresses; its register at the high address byte's place is
// another register, never written here. Every address write is checked: one that did not
// happen would have the next byte read from somewhere else and taken for trim data.
int SelectAddress(EcConnection* conn, uint32_t address) {
    const RegisterMap& map = conn->map;
    if (!WriteReg(conn, map.regEfAdrL, AddressByte(address, 0)) ||
        !WriteReg(conn, map.regEfAdrM, AddressByte(address, 8))) {
        return 0;
    }
    return Is7B5x(conn) || WriteReg(conn, map.regEfAdrH, AddressByte(address, 16));
}

// The controller keeps the address it was given: only the bytes that change are written again.
int StepAddress(EcConnection* conn, uint32_t address) {
    const RegisterMap& map = conn->map;
    if (!WriteReg(conn, map.regEfAdrL, AddressByte(address, 0))) return 0;
    if (AddressByte(address, 0) != 0) return 1;
    if (!WriteReg(conn, map.regEfAdrM, AddressByte(address, 8))) return 0;
    if (AddressByte(address, 8) != 0 || Is7B5x(conn)) return 1;
    return WriteReg(conn, map.regEfAdrH, AddressByte(address, 16));
}

// A 7B5x shows ready with bit 7 of the control register set; every other family holds bit 1
// set while it is busy.
int WaitReady(EcConnection* conn) {
    uint8_t mask = Is7B5x(conn) ? 0x80 : 0x02;
    uint8_t value = Is7B5x(conn) ? 0x80 : 0x00;
    return ActiveAccessProfile().waitEbdReady(conn, conn->map.regEfCtrl, mask, value);
}

int ReadAtAddress(EcConnection* conn, uint8_t* byte) {
    if (!WriteReg(conn, conn->map.regEfCmd, kEbdCmdReadInfo)) return 0;
    if (!WaitReady(conn)) return 0;
    // A data read that failed leaves no byte to trust: a marker taken from it would load no trim
    // (or the wrong trim) while the open went on as if all was well.
    return ReadReg(conn, conn->map.regEfData, byte);
}

}  // namespace

int WaitEbdFlashReady(EcConnection* conn, uint32_t address, uint8_t* buf, int count) {
    if (!SelectAddress(conn, address)) return 0;
    for (int i = 0; i < count; ++i) {
        if (!ReadAtAddress(conn, &buf[i])) return 0;
        if (i + 1 == count) break;
        if (!StepAddress(conn, ++address)) return 0;
    }
    return 1;
}

int ReadEbdInfo(EcConnection* conn, uint32_t page, uint32_t offset, uint8_t* buf, int count) {
    return WaitEbdFlashReady(conn, page * conn->map.efPageStride + offset, buf, count);
}
