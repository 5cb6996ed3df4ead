#include "bench/models/ec_chip.h"

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

// How each family identifies itself. IDs are matched after masking; the first match wins, and
// the last row is every other family. `allOnes` are registers of the other families' ID blocks
// that the chip does not implement and that read 0xFF (a tool tells the families apart by them).
struct FamilyRow {
    // Compared with the masked chip ID, so it must have no bit set outside `mask`: 0x0C51 & 0xFFF0
    // = 0x0C50 picks the first row.
    uint16_t id;
    uint16_t mask;
    EcIdLayout layout;
    std::array<uint16_t, 4> allOnes;  // 0 ends the list
};

constexpr EcIdLayout kDefaultLayout{0xFF1E, 0xFF1F, 0xFF00, false};

// The row with mask 0 matches any ID and must stay last, or it would hide the rows after it.
constexpr FamilyRow kFamilies[] = {
    {0x0C50, 0xFFF0, {0x0508, 0x0509, 0x0500, false}, {0xF01C, 0xFF1E, 0xFF1F, 0xFF00}},
    {0x7B50, 0xFFF0, {0xF01C, 0xF01D, 0xF019, false}, {0xFF1E, 0xFF1F, 0xFF00, 0}},
    {0x7C70, 0xFFF0, {0x0700, 0x0701, 0x0702, false}, {0xF01C, 0xFF1E, 0xFF1F, 0xFF00}},
    {0x4F70, 0xFFF0, {0xFF1E, 0xFF1F, 0xFF00, true}, {}},
    {0x4F80, 0xFFF0, {0xFF1E, 0xFF1F, 0xFF00, true}, {}},
    {0x4F90, 0xFFF0, {0xFF1E, 0xFF1F, 0xFF00, true}, {}},
    {0x0000, 0x0000, kDefaultLayout, {}},
};

const FamilyRow& FamilyOf(uint16_t chipId) {
    for (const auto& row : kFamilies) {
        if ((chipId & row.mask) == row.id) return row;
    }
    return kFamilies[std::size(kFamilies) - 1];
}

struct Preset {
    uint16_t chipId;
    uint8_t revision;
};

constexpr Preset kPresets[] = {
    {0x0C51, 0x02}, {0x4F70, 0xA1}, {0x4F80, 0xB0}, {0x4F85, 0xA1}, {0x4F90, 0xA0},
    {0x5D10, 0xA2}, {0x5D21, 0xA0}, {0x6E00, 0xB1}, {0x6E01, 0xB0}, {0x7A46, 0xA1},
    {0x7B52, 0x10}, {0x7C70, 0x01}, {0x7D80, 0xA0}, {0x7D90, 0xA0}, {0x7DA1, 0xA0},
};

// Built at compile time with static storage, so the span PresetIds returns stays valid for the
// whole run.
constexpr std::array<uint16_t, std::size(kPresets)> kPresetIds = [] {
    std::array<uint16_t, std::size(kPresets)> ids{};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = kPresets[i].chipId;
    return ids;
}();

constexpr uint8_t kRevisionWithoutPreset = 0xA0;

}  // namespace

// PlaceId is not called, which leaves the read-only list empty and the ID unplaced.
EcChip::EcChip() : plain_(true), mem_(kSpaceSize, 0) {}

EcChip::EcChip(uint16_t chipId, uint8_t revision)
    : chipId_(chipId), revision_(revision), mem_(kSpaceSize, 0) {
    PlaceId();
}

std::unique_ptr<EcChip> EcChip::FromChipId(uint16_t chipId) {
    return std::make_unique<EcChip>(chipId,
                                    PresetRevision(chipId).value_or(kRevisionWithoutPreset));
}

std::unique_ptr<EcChip> EcChip::PlainMemory() {
    // std::make_unique cannot reach the private default constructor.
    return std::unique_ptr<EcChip>(new EcChip());
}

std::optional<uint8_t> EcChip::PresetRevision(uint16_t chipId) {
    for (const auto& p : kPresets) {
        if (p.chipId == chipId) return p.revision;
    }
    return std::nullopt;
}

std::span<const uint16_t> EcChip::PresetIds() {
    return kPresetIds;
}

EcIdLayout EcChip::IdLayoutOf(uint16_t chipId) {
    return FamilyOf(chipId).layout;
}

// The ID block, the revision, the unimplemented registers that read 0xFF and 0xFF19 are all
// read-only; 0xFF00 is read-only on every family, whether it holds the revision or not.
void EcChip::PlaceId() {
    const FamilyRow& family = FamilyOf(chipId_);
    layout_ = family.layout;
    for (uint16_t addr : family.allOnes) {
        if (!addr) break;
        mem_[addr] = 0xFF;
        readOnly_.push_back(addr);
    }
    // Chip 0x0C51 gets 0x0C at 0x0508 and 0x51 at 0x0509.
    mem_[layout_.idHigh] = static_cast<uint8_t>(chipId_ >> 8);
    mem_[layout_.idLow] = static_cast<uint8_t>(chipId_);
    mem_[layout_.revision] = revision_;
    mem_[kRegReadOnly2] = kReadOnly2Value;
    // An address may enter the list twice, as 0xFF00 does when it is also the layout's revision
    // register; IsReadOnly only searches, so the repeat changes nothing there.
    for (uint16_t addr :
         {layout_.idHigh, layout_.idLow, layout_.revision, kRegRevision, kRegReadOnly2}) {
        readOnly_.push_back(addr);
    }
}

bool EcChip::IdHidden() const {
    if (plain_) return false;
    if (mem_[kRegIdHide] & kIdHideBit) return true;
    return layout_.hidesWithFf17 && (mem_[kRegIdHide2] & kIdHide2Bit);
}

bool EcChip::IsReadOnly(uint16_t addr) const {
    return std::find(readOnly_.begin(), readOnly_.end(), addr) != readOnly_.end();
}

bool EcChip::IsHiddenId(uint16_t addr) const {
    // The hiding bits affect reads only on families whose ID sits at 0xFF1E; chip 0x7B52, with its
    // ID at 0xF01C, still reads it.
    return layout_.idHigh == kRegIdHigh && (addr == kRegIdHigh || addr == kRegIdLow) && IdHidden();
}

void EcChip::AttachRegisters(uint16_t first, uint16_t count, RegisterDevice* device) {
    claims_.push_back({first, count, device});
    claimed_.Claim(first, count, device, true);
}

std::vector<std::string> EcChip::Problems() const {
    // A device may hold several claims; remembering it here keeps its problems from being listed
    // once per claim.
    std::vector<const RegisterDevice*> seen;
    std::vector<std::string> all;
    char lead[16];
    std::snprintf(lead, sizeof lead, "EC %04X: ", chipId_);
    for (const Claim& c : claims_) {
        if (std::find(seen.begin(), seen.end(), c.device) != seen.end()) continue;
        seen.push_back(c.device);
        for (const std::string& p : c.device->Problems())
            all.push_back(lead + p);
    }
    return all;
}

uint8_t EcChip::Read(uint16_t addr) {
    ++counters_.reads;
    if (RegisterDevice* d = Claimed(addr)) return d->ReadRegister(addr);
    if (IsHiddenId(addr)) return 0x00;
    return mem_[addr];
}

void EcChip::Write(uint16_t addr, uint8_t value) {
    ++counters_.writes;
    // Claims come before the read-only check, so a device sees writes even to a register the chip
    // itself would protect.
    if (RegisterDevice* d = Claimed(addr)) return d->WriteRegister(addr, value);
    if (IsReadOnly(addr)) return;
    mem_[addr] = value;
}

void EcChip::PowerLost() {
    for (const auto& d : kept_)
        d->PowerLost();
}

}  // namespace bench
