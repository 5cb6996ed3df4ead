/*
 * Turns a chip ID into the constant row that describes its family. The register layouts and timing
 * values are defined first, because several rows share them. The lookup walks the rows in order
 * and hands back a copy of the first match, so callers cannot alter the table.
 */
#include "bench/models/ebd_flash_family.h"

namespace bench {
namespace {

constexpr uint16_t kNone = EbdFlashLayout::kNoRegister;

constexpr EbdFlashLayout kDefaultLayout{0xFEAD, 0xFEAC, 0xFEA8, 0xFEA9, 0xFEAA,
                                        0xFEAB, 0xFEAB, 0x02,   false};
// Reads and programming use separate data registers here, and no high address byte is needed: the
// 0x8000-byte array ends at 0x7FFF.
constexpr EbdFlashLayout k7B5xLayout{0xFEA0, 0xFEA7, 0xFEA8, 0xFEA9, kNone,
                                     0xFEAB, 0xFEAA, 0x80,   true};
constexpr EbdFlashLayout kC5xLayout{0x0407, 0x0406, 0x0402, 0x0403, 0x0404,
                                    0x0405, 0x0405, 0x02,   false};

constexpr EbdTimingValue kNoTiming{0, 0, ""};
constexpr EbdTimingValue k7B5xErase{0xF01F, 0x21, "regMiscB"};
constexpr EbdTimingValue k4F8xErase{0x1030, 0x12, "regXbiA"};
constexpr EbdTimingValue k4F8xProgram{0x1031, 0x07, "regXbiB"};
// Chip and page erase expect different values in the same register, so switching between them
// means rewriting it.
constexpr EbdTimingValue k6E0xChipErase{0x1030, 0x0C, "regXbiA"};
constexpr EbdTimingValue k6E0xPageErase{0x1030, 0x0D, "regXbiA"};
constexpr EbdTimingValue k6E0xProgram{0x1031, 0x09, "regXbiB"};

constexpr uint8_t kAnyRevision = 0x00;
// Only stored in the row; the lookup sees no revision.
constexpr uint8_t k4F70WindowRevision = 0xC0;

// Initialisers are positional and must follow the field order of EbdFlashFamily.
constexpr EbdFlashFamily kFamilies[] = {
    {0x0C50, 0xFFF0, "C5x", kC5xLayout, 0x2000, EbdWindowKind::None, kAnyRevision, false, false, 0,
     kNoTiming, kNoTiming, kNoTiming},
    {0x7B50, 0xFFF0, "7B5x", k7B5xLayout, 0x8000, EbdWindowKind::None, kAnyRevision, false, false,
     0, k7B5xErase, k7B5xErase, kNoTiming},
    {0x6E00, 0xFFF0, "6E0x", kDefaultLayout, 0x20000, EbdWindowKind::HighBanks, kAnyRevision, false,
     true, kUnlockValue6E0x, k6E0xChipErase, k6E0xPageErase, k6E0xProgram},
    {0x4F70, 0xFFF0, "4F70", kDefaultLayout, 0x20000, EbdWindowKind::LowBanks, k4F70WindowRevision,
     false, false, 0, kNoTiming, kNoTiming, kNoTiming},
    {0x4F80, 0xFFF0, "4F8x", kDefaultLayout, 0x20000, EbdWindowKind::HighBanks, kAnyRevision, true,
     true, kUnlockValue4F8x, k4F8xErase, k4F8xErase, k4F8xProgram},
    {0x4F90, 0xFFF0, "4F9x", kDefaultLayout, 0x20000, EbdWindowKind::HighBanks, kAnyRevision, true,
     true, kUnlockValue4F9x, k4F8xErase, k4F8xErase, k4F8xProgram},
};

}  // namespace

std::optional<EbdFlashFamily> EbdFlashFamilyOf(uint16_t chipId) {
    for (const auto& family : kFamilies) {
        // The mask drops the low four bits: 0x4F8A becomes 0x4F80 and matches 4F8x. An id with
        // bits outside its mask could never match.
        if ((chipId & family.mask) == family.id) return family;
    }
    return std::nullopt;
}

}  // namespace bench
