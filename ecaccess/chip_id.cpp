#include "ecaccess/chip_id.h"

#include "ecaccess/register_helpers.h"
#include "platform/platform.h"

namespace {

struct Probe {
    uint8_t a = 0;  // 0xF01C
    uint8_t b = 0;  // 0xFF1E
#if ECACCESS_FOR_ZELFLASH
    uint8_t g = 0;  // 0x0700
#else
    uint8_t c = 0;  // 0x0508
    uint8_t d = 0;  // 0x0509
#endif
};

// Bit 2 of 0xFF1D (and, in the console's build, bit 3 of 0xFF17) hides the ID registers.
struct HidingBit {
    uint16_t reg;
    uint8_t bit;
};
#if ECACCESS_FOR_ZELFLASH
constexpr HidingBit kHidingBits[] = {{0xFF1D, 0x04}};
#else
constexpr HidingBit kHidingBits[] = {{0xFF1D, 0x04}, {0xFF17, 0x08}};
#endif
constexpr size_t kHidingCount = sizeof kHidingBits / sizeof kHidingBits[0];

int ReadProbe(EcConnection* conn, Probe* p) {
#if ECACCESS_FOR_ZELFLASH
    return ReadReg(conn, 0x0700, &p->g) && ReadReg(conn, 0xF01C, &p->a) &&
           ReadReg(conn, 0xFF1E, &p->b);
#else
    return ReadReg(conn, 0xF01C, &p->a) && ReadReg(conn, 0xFF1E, &p->b) &&
           ReadReg(conn, 0x0508, &p->c) && ReadReg(conn, 0x0509, &p->d);
#endif
}

// An ID whose high byte is fixed and whose low byte and revision sit in registers of their own.
int ReadIdPair(EcConnection* conn, uint8_t high, uint16_t lowReg, uint16_t revReg,
               ChipIdentity* id) {
    uint8_t low = 0;
    if (!ReadReg(conn, lowReg, &low) || !ReadReg(conn, revReg, &id->chipRev)) return 0;
    id->chipId = static_cast<uint16_t>(high << 8 | low);
    return 1;
}

// The common registers 0xFF1E/0xFF1F/0xFF00, with the hiding bits cleared around the reads and
// put back afterwards whatever the reads gave.
int ReadCommonId(EcConnection* conn, ChipIdentity* id) {
    uint8_t saved[kHidingCount] = {};
    bool cleared[kHidingCount] = {};
    for (size_t i = 0; i < kHidingCount; ++i) {
        if (!ReadReg(conn, kHidingBits[i].reg, &saved[i])) return 0;
    }
    for (size_t i = 0; i < kHidingCount; ++i) {
        if (!(saved[i] & kHidingBits[i].bit)) continue;
        WriteReg(conn, kHidingBits[i].reg, static_cast<uint8_t>(saved[i] & ~kHidingBits[i].bit));
        cleared[i] = true;
    }
    uint8_t high = 0;
    uint8_t low = 0;
    int ok = ReadReg(conn, 0xFF1E, &high) && ReadReg(conn, 0xFF1F, &low) &&
             ReadReg(conn, 0xFF00, &id->chipRev);
    for (size_t i = 0; i < kHidingCount; ++i) {
        if (cleared[i]) WriteReg(conn, kHidingBits[i].reg, saved[i]);
    }
    if (ok) id->chipId = static_cast<uint16_t>(high << 8 | low);
    return ok;
}

}  // namespace

int ReadChipId(EcConnection* conn, ChipIdentity* id) {
    Probe p;
    if (!ReadProbe(conn, &p)) return 0;
#if ECACCESS_FOR_ZELFLASH
    if (p.g == 0x7C && p.a == 0xFF && p.b == 0xFF)
        return ReadIdPair(conn, 0x7C, 0x0701, 0x0702, id);
#else
    if (p.c == 0x0C && (p.d >> 4) == 0x5 && p.a == 0xFF && p.b == 0xFF) {
        if (!ReadReg(conn, 0x0500, &id->chipRev)) return 0;
        id->chipId = static_cast<uint16_t>(p.c << 8 | p.d);
        return 1;
    }
#endif
    if (p.a == 0x7B && p.b == 0xFF) return ReadIdPair(conn, 0x7B, 0xF01D, 0xF019, id);
    return ReadCommonId(conn, id);
}

int IdentifyChip(EcConnection* conn) {
    ChipIdentity first{};
    ChipIdentity second{};
    if (!ReadChipId(conn, &first) || !ReadChipId(conn, &second)) {
        plat::Printf("Failed to read chip ID.\n");
        return 0;
    }
    if (first.chipId != second.chipId || first.chipRev != second.chipRev) {
        plat::Printf("Chip ID read is unstable (%04X, then %04X).\n", first.chipId, second.chipId);
        return 0;
    }
    conn->chipId = first.chipId;
    conn->chipRev = first.chipRev;
    return 1;
}
