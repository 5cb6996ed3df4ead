#include "flashtool/support_list.h"

#include "ecaccess/chip_family.h"
#include "flashtool/flash_engine.h"
#include "flashtool/flash_list.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

unsigned long UL(uint32_t v) {
    return static_cast<unsigned long>(v);
}

// What the flash tool does with one family: the engine kind on index I/O and the fake chip, the
// one through the EC-SMBus tunnel, and the embedded flash's geometry (none for an SPI part).
struct FamilySupport {
    const ChipFamilyEntry* entry;
    int32_t engine;
    int32_t engineEcsmb;
    bool embedded;
    uint32_t flashSize;
    uint32_t sectorSize;
};

// The C5x bridge chips are no flash tool target: its chip-ID procedure does not look for them.
bool FlashToolFamily(const ChipFamilyEntry& e) {
    return e.family != ChipFamily::C5x;
}

FamilySupport SupportOf(const ChipFamilyEntry& e) {
    FamilySupport s{&e,
                    AutomaticFlashType(e.id, EngineRoute::Registers),
                    AutomaticFlashType(e.id, EngineRoute::SmbusDevice),
                    IsEbdFlashChipId(e.id),
                    0,
                    0};
    if (!s.embedded) return s;
    const RegisterMap map = RegisterMapFor(e.id, 0);
    s.flashSize = map.efSize;
    s.sectorSize = map.efPageStride;
    return s;
}

// ---- The table ---------------------------------------------------------------------------------

void PrintFamilyRow(const FamilySupport& s) {
    plat::Printf("  %-6s %-10s %-12s ", s.entry->label, FlashTypeName(s.engine),
                 FlashTypeName(s.engineEcsmb));
    if (s.embedded)
        plat::Printf("0x%lX bytes, sectors of 0x%lX\n", UL(s.flashSize), UL(s.sectorSize));
    else
        plat::Printf("SPI flash part from the lists below\n");
}

void PrintPartRows(const FlashListEntry* list) {
    for (const FlashListEntry* e = list; e->id != 0; ++e) {
        plat::Printf("  %06lX  %-19s %5lu  %6lu  %02X  %02X  %02X  %3lu  %02X\n", UL(e->id),
                     e->model, UL(e->sizeKiB), UL(e->sectorSize), e->cmdSectorErase,
                     e->cmdChipErase, e->cmdProg, UL(e->tbp), e->cmdWriteStatEn);
    }
}

constexpr const char kPartColumns[] =
    "  ID      model                 KiB  sector  SE  CE  PP  Tbp  WSE\n";

void PrintTable(const char* path, const FlashListEntry* fileList) {
    plat::Printf("Chip families:\n  family engine     over /ecsmb  flash\n");
    for (const ChipFamilyEntry& e : ChipFamilies()) {
        if (FlashToolFamily(e)) PrintFamilyRow(SupportOf(e));
    }
    plat::Printf("Built-in SPI flash parts:\n%s", kPartColumns);
    PrintPartRows(kBuiltInFlashList);
    if (!fileList) return;
    plat::Printf("SPI flash parts of %s (looked up before the built-in ones):\n%s", path,
                 kPartColumns);
    PrintPartRows(fileList);
}

// ---- JSON --------------------------------------------------------------------------------------

// A JSON string of any bytes: quotes, backslashes and control characters escaped, and a byte
// above 0x7F written as the code point of the same number, so that the document is valid UTF-8
// whatever a flash list file holds.
void PrintJsonString(const char* text) {
    plat::Printf("\"");
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\')
            plat::Printf("\\%c", c);
        else if (c < 0x20 || c > 0x7E)
            plat::Printf("\\u%04X", c);
        else
            plat::Printf("%c", c);
    }
    plat::Printf("\"");
}

void PrintJsonFamily(const FamilySupport& s) {
    plat::Printf("{\"family\": ");
    PrintJsonString(s.entry->label);
    plat::Printf(
        ", \"chipId\": \"%04X\", \"idMask\": \"%04X\", \"engine\": \"%s\", "
        "\"engineEcsmb\": \"%s\", ",
        s.entry->id, s.entry->mask, FlashTypeName(s.engine), FlashTypeName(s.engineEcsmb));
    if (s.embedded)
        plat::Printf("\"flashSize\": %lu, \"sectorSize\": %lu}", UL(s.flashSize), UL(s.sectorSize));
    else
        plat::Printf("\"flashSize\": null, \"sectorSize\": null}");
}

void PrintJsonParts(const FlashListEntry* list) {
    plat::Printf("[");
    for (const FlashListEntry* e = list; e->id != 0; ++e) {
        plat::Printf("%s\n    {\"id\": \"%06lX\", \"model\": ", e == list ? "" : ",", UL(e->id));
        PrintJsonString(e->model);
        plat::Printf(
            ", \"sizeKiB\": %lu, \"sectorSize\": %lu, \"cmdSectorErase\": \"%02X\", "
            "\"cmdChipErase\": \"%02X\", \"cmdProg\": \"%02X\", \"tbp\": %lu, "
            "\"cmdWriteStatEn\": \"%02X\"}",
            UL(e->sizeKiB), UL(e->sectorSize), e->cmdSectorErase, e->cmdChipErase, e->cmdProg,
            UL(e->tbp), e->cmdWriteStatEn);
    }
    plat::Printf("]");
}

void PrintJson(const char* path, const FlashListEntry* fileList) {
    plat::Printf("{\"program\": \"zelflash\",\n \"families\": [");
    bool first = true;
    for (const ChipFamilyEntry& e : ChipFamilies()) {
        if (!FlashToolFamily(e)) continue;
        plat::Printf("%s\n    ", first ? "" : ",");
        PrintJsonFamily(SupportOf(e));
        first = false;
    }
    plat::Printf("],\n \"builtinFlashParts\": ");
    PrintJsonParts(kBuiltInFlashList);
    plat::Printf(",\n \"flashListFile\": ");
    if (!fileList) {
        plat::Printf("null}\n");
        return;
    }
    plat::Printf("{\"path\": ");
    PrintJsonString(path);
    plat::Printf(", \"parts\": ");
    PrintJsonParts(fileList);
    plat::Printf("}}\n");
}

}  // namespace

int RunListJob(const FlashOptions* o) {
    const char* path = o->flashListPath;
    FlashListEntry* fileList = nullptr;
    if (path && path[0]) {
        fileList = LoadFlashList(path);
        if (!fileList) {
            ReportError("Flash list file %s is invalid or has no section.\n", path);
            return 1;
        }
    }
    if (o->listJson)
        PrintJson(path, fileList);
    else
        PrintTable(path, fileList);
    FreeFlashList(fileList);
    return 0;
}
