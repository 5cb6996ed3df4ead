// The chip-ID procedure that knows the 7C7x chips: they answer at 0x0700 (0x7C), with the ID's
// low byte at 0x0701 and the revision at 0x0702, while 0xF01C and 0xFF1E read 0xFF.
#include "ecaccess/chip_id.h"
#include "ecaccess/register_helpers.h"

int ReadChipIdWith7C7xProbe(EcConnection* conn, ChipIdentity* id) {
    uint8_t g = 0;  // 0x0700
    uint8_t a = 0;  // 0xF01C
    uint8_t b = 0;  // 0xFF1E
    if (!ReadReg(conn, 0x0700, &g) || !ReadReg(conn, 0xF01C, &a) || !ReadReg(conn, 0xFF1E, &b)) {
        return 0;
    }
    if (g == 0x7C && a == 0xFF && b == 0xFF) return ReadIdPair(conn, 0x7C, 0x0701, 0x0702, id);
    if (a == 0x7B && b == 0xFF) return Read7B5xId(conn, id);
    return ReadCommonId(conn, id);
}
