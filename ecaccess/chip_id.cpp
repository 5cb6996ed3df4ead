#include "ecaccess/chip_id.h"

#include "ecaccess/access_profile.h"
#include "ecaccess/register_helpers.h"
#include "platform/platform.h"

namespace {

void ReportUnstable(const ChipIdentity& first, const ChipIdentity& second) {
    if (first.chipId != second.chipId) {
        plat::Printf("Chip ID read is unstable (%04X, then %04X).\n", first.chipId, second.chipId);
        return;
    }
    plat::Printf("Chip ID read is unstable (%04X revision %02X, then %04X revision %02X).\n",
                 first.chipId, first.chipRev, second.chipId, second.chipRev);
}

}  // namespace

int ReadIdPair(EcConnection* conn, uint8_t high, uint16_t lowReg, uint16_t revReg,
               ChipIdentity* id) {
    uint8_t low = 0;
    if (!ReadReg(conn, lowReg, &low) || !ReadReg(conn, revReg, &id->chipRev)) return 0;
    id->chipId = static_cast<uint16_t>(high << 8 | low);
    return 1;
}

int Read7B5xId(EcConnection* conn, ChipIdentity* id) {
    return ReadIdPair(conn, 0x7B, 0xF01D, 0xF019, id);
}

// The hiding bits are cleared around the reads and put back afterwards whatever the reads gave.
int ReadCommonId(EcConnection* conn, ChipIdentity* id) {
    std::span<const IdHidingBit> bits = ActiveAccessProfile().idHidingBits;
    if (bits.size() > kMaxIdHidingBits) return 0;
    uint8_t saved[kMaxIdHidingBits] = {};
    bool cleared[kMaxIdHidingBits] = {};
    for (size_t i = 0; i < bits.size(); ++i) {
        if (!ReadReg(conn, bits[i].reg, &saved[i])) return 0;
    }
    for (size_t i = 0; i < bits.size(); ++i) {
        if (!(saved[i] & bits[i].bit)) continue;
        WriteReg(conn, bits[i].reg, static_cast<uint8_t>(saved[i] & ~bits[i].bit));
        cleared[i] = true;
    }
    uint8_t high = 0;
    uint8_t low = 0;
    int ok = ReadReg(conn, 0xFF1E, &high) && ReadReg(conn, 0xFF1F, &low) &&
             ReadReg(conn, 0xFF00, &id->chipRev);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (cleared[i]) WriteReg(conn, bits[i].reg, saved[i]);
    }
    if (ok) id->chipId = static_cast<uint16_t>(high << 8 | low);
    return ok;
}

int ReadChipId(EcConnection* conn, ChipIdentity* id) {
    return ActiveAccessProfile().readChipId(conn, id);
}

int IdentifyChip(EcConnection* conn) {
    ChipIdentity first{};
    ChipIdentity second{};
    if (!ReadChipId(conn, &first) || !ReadChipId(conn, &second)) {
        plat::Printf("Failed to read chip ID.\n");
        return 0;
    }
    if (first.chipId != second.chipId || first.chipRev != second.chipRev) {
        ReportUnstable(first, second);
        return 0;
    }
    conn->chipId = first.chipId;
    conn->chipRev = first.chipRev;
    return 1;
}
