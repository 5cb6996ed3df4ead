#include "ecaccess/trim_data.h"

#include "ecaccess/access_profile.h"
#include "ecaccess/ebd_info.h"
#include "ecaccess/register_helpers.h"
#include "ecaccess/transport_table.h"
#include "ecaccess/trim_tables.h"
#include "platform/platform.h"

namespace {

// The page-1 marker of a part whose page-1 trim bytes are valid; the page-3 ones are valid when
// their marker is anything but 0.
constexpr uint8_t kPage1Valid = 0x5A;
constexpr uint32_t kMarkerPage1 = 1, kMarkerOffset1 = 0x00;
constexpr uint32_t kMarkerPage3 = 3, kMarkerOffset3 = 0x7F;

// Held in the embedded flash's control register while the information area is read.
constexpr uint8_t kInfoReadMode = 0x08;
// Set in the unlock register while the page-1 entries of phase 1 are written.
constexpr uint8_t kUnlockBit = 0x04;
constexpr uint8_t kTrimDone = 0x01;

// A 4F70 before revision C0 carries no trim.
constexpr uint16_t kEarlyChipId = 0x4F70;
constexpr uint8_t kFirstTrimmedRev = 0xC0;

// Index I/O reaches a chip whose firmware has loaded its trim itself; the fake chip has none.
bool LoadsNothingOver(const EcConnection* conn) {
    return conn && conn->bus && !TraitsOf(conn).carriesTrimData;
}

bool IsUntrimmedPart(const EcConnection* conn) {
    return conn->chipId == kEarlyChipId && conn->chipRev < kFirstTrimmedRev;
}

const FamilyTrim* FindFamilyTrim(uint16_t chipId) {
    ChipFamily family = FamilyOf(chipId);
    for (const FamilyTrim& trim : ActiveAccessProfile().trimFamilies) {
        if (trim.family == family) return &trim;
    }
    return nullptr;
}

// Position of the lowest set bit, -1 for an empty mask.
int LowestBit(uint8_t mask) {
    for (int bit = 0; bit < 8; ++bit) {
        if (mask & (1u << bit)) return bit;
    }
    return -1;
}

uint8_t MoveField(uint8_t bits, int from, int to) {
    if (to >= from) return static_cast<uint8_t>(bits << (to - from));
    return static_cast<uint8_t>(bits >> (from - to));
}

int ApplyEntries(EcConnection* conn, std::span<const TrimEntry> entries) {
    for (const TrimEntry& e : entries) {
        if (!CopyTrimBits(conn, e.reg, e.regMask, e.page, e.offset, e.srcMask)) return 0;
    }
    return 1;
}

int ReadMarker(EcConnection* conn, uint32_t page, uint32_t offset, uint8_t* marker) {
    return ReadEbdInfo(conn, page, offset, marker, 1);
}

int Phase0Steps(EcConnection* conn, const FamilyTrim& trim) {
    uint8_t marker = 0;
    if (!ReadMarker(conn, kMarkerPage1, kMarkerOffset1, &marker)) return 0;
    if (marker != kPage1Valid) return 1;
    return ApplyEntries(conn, trim.phase0);
}

// The unlock register is put back only when every entry went in; a failure leaves it unlocked.
int Page1Step(EcConnection* conn, const Phase1Trim& trim) {
    uint8_t marker = 0;
    if (!ReadMarker(conn, kMarkerPage1, kMarkerOffset1, &marker)) return 0;
    if (marker != kPage1Valid) return 1;
    uint8_t unlock = 0;
    if (!ReadReg(conn, trim.unlockReg, &unlock)) return 0;
    if (!WriteReg(conn, trim.unlockReg, static_cast<uint8_t>(unlock | kUnlockBit))) return 0;
    if (!ApplyEntries(conn, trim.page1)) return 0;
    return WriteReg(conn, trim.unlockReg, unlock);
}

int Page3Step(EcConnection* conn, const Phase1Trim& trim) {
    uint8_t marker = 0;
    if (!ReadMarker(conn, kMarkerPage3, kMarkerOffset3, &marker)) return 0;
    if (marker == 0) return 1;
    if (!ApplyEntries(conn, trim.page3)) return 0;
    return WriteReg(conn, trim.doneReg, kTrimDone);
}

int Phase1Steps(EcConnection* conn, const FamilyTrim& trim) {
    if (!trim.phase1) return 1;
    return Page1Step(conn, *trim.phase1) && Page3Step(conn, *trim.phase1);
}

int PhaseSteps(EcConnection* conn, const FamilyTrim& trim, int phase) {
    if (phase == 0) return Phase0Steps(conn, trim);
    if (phase == 1) return Phase1Steps(conn, trim);
    return 1;
}

// The control register is held in information-read mode for the steps and always given its
// byte back once it was taken.
int RunProcedure(EcConnection* conn, const FamilyTrim& trim, int phase) {
    if (IsUntrimmedPart(conn)) return 1;
    uint16_t ctrl = conn->map.regEfCtrl;
    uint8_t kept = 0;
    if (!ReadReg(conn, ctrl, &kept) || !WriteReg(conn, ctrl, kInfoReadMode)) return 0;
    int steps = PhaseSteps(conn, trim, phase);
    int restored = WriteReg(conn, ctrl, kept);
    return steps && restored;
}

void ReportFailure(int phase) {
    const EcAccessProfile& profile = ActiveAccessProfile();
    plat::Printf(profile.trimFailed, profile.trimFailedShowsPhase ? phase : 0);
}

}  // namespace

int CopyTrimBits(EcConnection* conn, uint16_t reg, uint8_t regMask, uint32_t page, uint32_t offset,
                 uint8_t srcMask) {
    uint8_t old = 0;
    if (!ReadReg(conn, reg, &old)) return 0;
    uint8_t info = 0;
    if (!ReadEbdInfo(conn, page, offset, &info, 1)) return 0;
    uint8_t field = MoveField(info & srcMask, LowestBit(srcMask), LowestBit(regMask));
    return WriteReg(conn, reg, static_cast<uint8_t>((old & ~regMask) | field));
}

int EcLoadTrimData(EcConnection* conn, int phase) {
    if (LoadsNothingOver(conn)) return 1;
    if (FamilyOf(conn->chipId) == ChipFamily::F7B5x || !IsEbdFlashChip(conn)) return 1;
    const FamilyTrim* trim = FindFamilyTrim(conn->chipId);
    if (!trim) return 1;
    if (RunProcedure(conn, *trim, phase)) return 1;
    ReportFailure(phase);
    return 0;
}
