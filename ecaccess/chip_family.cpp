#include "ecaccess/chip_family.h"

#include <array>

#include "ecaccess/access_profile.h"

namespace {

constexpr uint16_t kWhole = 0xFFFF;
constexpr uint16_t kMasked = 0xFFF0;

constexpr std::array kFamilies{
    ChipFamilyEntry{ChipFamily::C5x, "C5x", 0x0C50, kMasked},
    ChipFamilyEntry{ChipFamily::F5D10, "5D10", 0x5D10, kWhole},
    ChipFamilyEntry{ChipFamily::F5D2x, "5D2x", 0x5D20, kMasked},
    ChipFamilyEntry{ChipFamily::F6E0x, "6E0x", 0x6E00, kMasked},
    ChipFamilyEntry{ChipFamily::F7A46, "7A46", 0x7A46, kWhole},
    ChipFamilyEntry{ChipFamily::F7B5x, "7B5x", 0x7B50, kMasked},
    ChipFamilyEntry{ChipFamily::F7C7x, "7C7x", 0x7C70, kMasked},
    ChipFamilyEntry{ChipFamily::F7D80, "7D80", 0x7D80, kWhole},
    ChipFamilyEntry{ChipFamily::F7D90, "7D90", 0x7D90, kWhole},
    ChipFamilyEntry{ChipFamily::F7DAx, "7DAx", 0x7DA0, kMasked},
    ChipFamilyEntry{ChipFamily::F4F70, "4F70", 0x4F70, kMasked},
    ChipFamilyEntry{ChipFamily::F4F8x, "4F8x", 0x4F80, kMasked},
    ChipFamilyEntry{ChipFamily::F4F9x, "4F9x", 0x4F90, kMasked},
};

//                                    MiscA   MiscB   McuRst  McuRst2 Wdt     Wdt2
//                                    EfCtrl  EfCmd   EfAdrL  EfAdrM  EfAdrH  EfData2 EfData
//                                    EfAux   XbiA    XbiB    stride  efSize
constexpr RegisterMap kDefaultMap{0xFF0D, 0xFF1E, 0xFF14, 0xFF14,  0xFE80, 0xFE81, 0xFEAD,
                                  0xFEAC, 0xFEA8, 0xFEA9, 0xFEAA,  0xFEAB, 0xFEAB, 0xFEAF,
                                  0x1030, 0x1031, 128,    0x20000, 0,      0,      0};
constexpr RegisterMap k7B5xMap{0xF00B, 0xF01F, 0xF010, 0xF00E, 0xFE80, 0xFE81, 0xFEA0,
                               0xFEA7, 0xFEA8, 0xFEA9, 0xFEAA, 0xFEAA, 0xFEAB, 0xFEAF,
                               0x1030, 0x1031, 128,    0x8000, 0,      0,      0};
constexpr RegisterMap kC5xMap{0x0503, 0x0506, 0x0507, 0x0507, 0x0200, 0x0201, 0x0407,
                              0x0406, 0x0402, 0x0403, 0x0404, 0x0405, 0x0405, 0x0409,
                              0x040A, 0x040B, 128,    0x2000, 0,      0,      0};

struct SpiHostRegs {
    uint16_t in, out, ctrl;
};
constexpr SpiHostRegs kDefaultSpiHost{0xFEAB, 0xFEAC, 0xFEAD};
constexpr SpiHostRegs k4F8xSpiHost{0x101D, 0x101E, 0x101F};

// The flash engines' view of the map: the SPI host's registers moved on 4F8x and 4F9x, and no
// embedded flash for a chip without one. A 4F70 of revision A0 has no trim pages.
void AddFlashEngineEntries(RegisterMap* map, uint16_t chipId, uint8_t chipRev) {
    ChipFamily family = FamilyOf(chipId);
    bool newSpiHost = family == ChipFamily::F4F8x || family == ChipFamily::F4F9x;
    const SpiHostRegs& spi = newSpiHost ? k4F8xSpiHost : kDefaultSpiHost;
    map->regSpiIn = spi.in;
    map->regSpiOut = spi.out;
    map->regSpiCtrl = spi.ctrl;
    if (!IsEbdFlashChipId(chipId)) {
        map->efPageStride = 0;
        map->efSize = 0;
        return;
    }
    if (chipId == 0x4F70 && chipRev == 0xA0) map->efPageStride = 0;
}

}  // namespace

std::span<const ChipFamilyEntry> ChipFamilies() {
    return kFamilies;
}

ChipFamily FamilyOf(uint16_t chipId) {
    for (const ChipFamilyEntry& entry : kFamilies) {
        if ((chipId & entry.mask) == entry.id) return entry.family;
    }
    return ChipFamily::Unknown;
}

const char* FamilyLabel(ChipFamily family) {
    for (const ChipFamilyEntry& entry : kFamilies) {
        if (entry.family == family) return entry.label;
    }
    return "unknown";
}

bool IsFamilyOf(uint16_t chipId, std::span<const ChipFamily> families) {
    ChipFamily family = FamilyOf(chipId);
    for (ChipFamily listed : families) {
        if (listed == family) return true;
    }
    return false;
}

bool IsEbdFlashChipId(uint16_t chipId) {
    return IsFamilyOf(chipId, ActiveAccessProfile().ebdFlashFamilies);
}

RegisterMap RegisterMapFor(uint16_t chipId, uint8_t chipRev) {
    ChipFamily family = FamilyOf(chipId);
    RegisterMap map = family == ChipFamily::F7B5x ? k7B5xMap
                      : family == ChipFamily::C5x ? kC5xMap
                                                  : kDefaultMap;
    if (ActiveAccessProfile().flashEngineMap) AddFlashEngineEntries(&map, chipId, chipRev);
    return map;
}
