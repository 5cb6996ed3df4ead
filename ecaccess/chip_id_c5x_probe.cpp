// The chip-ID procedure that knows the C5x bridge chips: they answer at 0x0508/0x0509 (0x0C and
// 0x5n) while the registers of the other families read 0xFF.
#include "ecaccess/chip_id.h"
#include "ecaccess/register_helpers.h"

int ReadChipIdWithC5xProbe(EcConnection* conn, ChipIdentity* id) {
    uint8_t a = 0;  // 0xF01C
    uint8_t b = 0;  // 0xFF1E
    uint8_t c = 0;  // 0x0508
    uint8_t d = 0;  // 0x0509
    if (!ReadReg(conn, 0xF01C, &a) || !ReadReg(conn, 0xFF1E, &b) || !ReadReg(conn, 0x0508, &c) ||
        !ReadReg(conn, 0x0509, &d)) {
        return 0;
    }
    if (c == 0x0C && (d >> 4) == 0x5 && a == 0xFF && b == 0xFF) {
        if (!ReadReg(conn, 0x0500, &id->chipRev)) return 0;
        id->chipId = static_cast<uint16_t>(c << 8 | d);
        return 1;
    }
    if (a == 0x7B && b == 0xFF) return Read7B5xId(conn, id);
    return ReadCommonId(conn, id);
}
