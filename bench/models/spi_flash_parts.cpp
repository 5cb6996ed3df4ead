#include "bench/models/spi_flash_parts.h"

#include <algorithm>
#include <cctype>

namespace bench {
namespace {

using Kind = SpiProgramKind;

constexpr uint64_t kMs = 1000;
constexpr uint64_t kS = 1000 * kMs;

// Typical (not worst-case) durations of the parts' data sheets, rounded. Page-program parts take
// about 1.5 ms for a page and tens to hundreds of milliseconds for a 4 KiB sector; the AAI parts
// program a byte or word in about their Tbp and erase much faster. Chip erase grows with size.
constexpr SpiFlashTiming Macronix(uint64_t chipEraseUs) {
    return {1400, 0, 60 * kMs, chipEraseUs, 5 * kMs};
}
constexpr SpiFlashTiming Winbond(uint64_t chipEraseUs) {
    return {1500, 0, 150 * kMs, chipEraseUs, 10 * kMs};
}
constexpr SpiFlashTiming Pmc() {
    return {1500, 0, 40 * kMs, 80 * kMs, 5 * kMs};
}
constexpr SpiFlashTiming Generic(uint64_t chipEraseUs) {
    return {1500, 0, 60 * kMs, chipEraseUs, 10 * kMs};
}
constexpr SpiFlashTiming Sst(uint64_t byteProgramUs, uint64_t chipEraseUs) {
    return {0, byteProgramUs, 18 * kMs, chipEraseUs, 0};
}

// Name, JEDEC ID (0: none), AB/90 answer, KiB, sector erase, chip erase, program, EWSR, protected
// at power-up, timing. The SST parts come protected, as the real ones do.
constexpr SpiFlashPart kParts[] = {
    {"A25L010", 0, 0x3730, 128, 0x20, 0xC7, Kind::Page, false, false, Generic(1 * kS)},
    {"MX25L1005", 0xC22011, 0xC210, 128, 0x20, 0xC7, Kind::Page, false, false, Macronix(1 * kS)},
    {"MX25L4005", 0xC22013, 0xC212, 512, 0x20, 0xC7, Kind::Page, false, false,
     Macronix(3500 * kMs)},
    {"MX25L8005", 0xC22014, 0xC213, 1024, 0x20, 0xC7, Kind::Page, false, false, Macronix(7 * kS)},
    {"MX25L1605", 0xC22015, 0xC214, 2048, 0x20, 0xC7, Kind::Page, false, false, Macronix(14 * kS)},
    {"Pm25LV040A", 0x7F9D7E, 0x9D7E, 512, 0xD7, 0xC7, Kind::Page, false, false, Pmc()},
    {"Pm25LV010", 0, 0x7F9D, 128, 0xD7, 0xC7, Kind::Page, false, false, Pmc()},
    {"Pm25LD010C", 0x7F9D21, 0x9D21, 128, 0xD7, 0xC7, Kind::Page, false, false, Pmc()},
    {"SP25FL008A", 0x010213, 0x0113, 1024, 0xD8, 0xC7, Kind::Page, false, false,
     {1500, 0, 100 * kMs, 8 * kS, 5 * kMs}},
    {"SST25VF080B", 0xBF258E, 0xBF8E, 1024, 0x20, 0x60, Kind::AaiWord, true, true,
     Sst(10, 35 * kMs)},
    {"SST25LF080A", 0, 0xBF80, 1024, 0x20, 0x60, Kind::AaiByte, true, true, Sst(14, 70 * kMs)},
    {"TS25L020A", 0x373012, 0x3712, 256, 0x20, 0xC7, Kind::Page, true, false, Generic(2 * kS)},
    {"W25X40", 0xEF3013, 0xEF12, 512, 0x20, 0xC7, Kind::Page, false, false, Winbond(5 * kS)},
    {"W25X80", 0xEF3014, 0xEF13, 1024, 0x20, 0xC7, Kind::Page, false, false, Winbond(10 * kS)},
};

constexpr size_t kDefaultPart = std::size(kParts) - 1;  // W25X80

bool SameNameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

SpiFlashPart PartFromDescription(const SpiFlashDescription& d) {
    const bool jedec = d.id > 0xFFFF;
    const bool aai = d.program != Kind::Page;
    SpiFlashPart part{};
    const size_t n = std::min(d.name.size(), SpiFlashPart::kNameSize - 1);
    std::copy_n(d.name.begin(), n, part.name);
    part.jedecId = jedec ? d.id & 0xFFFFFF : 0;
    part.legacyId =
        static_cast<uint16_t>(jedec ? (d.id >> 16 & 0xFF) << 8 | (d.id & 0xFF) : d.id);
    part.sizeKiB = d.sizeKiB;
    part.sectorErase = d.sectorErase;
    part.chipErase = d.chipErase;
    part.program = d.program;
    part.needsEwsr = d.needsEwsr;
    part.protectedAtPowerUp = d.protectedAtPowerUp;
    part.wpHeldLow = d.wpHeldLow;
    // About 7 s a MiB for a page-program part's chip erase, at least a second.
    const uint64_t chipEraseUs = std::max<uint64_t>(1 * kS, d.sizeKiB * 7 * kS / 1024);
    part.timing = aai ? Sst(10, 35 * kMs) : Generic(chipEraseUs);
    return part;
}

std::span<const SpiFlashPart> BuiltInSpiFlashParts() {
    return kParts;
}

const SpiFlashPart* FindSpiFlashPart(std::string_view name) {
    for (const SpiFlashPart& p : kParts) {
        if (SameNameNoCase(p.name, name)) return &p;
    }
    return nullptr;
}

const SpiFlashPart& DefaultSpiFlashPart() {
    return kParts[kDefaultPart];
}

}  // namespace bench
