// SPI flash identification by ID command and flash list.
#include "flashtool/spi_identify.h"

#include "flashtool/report_error.h"
#include "platform/platform.h"
#include "platform/result_record.h"

namespace {

struct IdCommand {
    uint8_t opcode;
    int32_t addr;      // the older commands take three zero address bytes
    uint32_t idBytes;  // ID = the bytes read, first byte highest
    uint32_t noId;     // what a part that does not know the command answers
};

constexpr IdCommand kIdCommands[] = {
    {0x9F, kSpiNoAddress, 3, 0xFFFFFF},
    {0xAB, 0, 2, 0xFFFF},
    {0x90, 0, 2, 0xFFFF},
};
constexpr size_t kIdCommandCount = sizeof kIdCommands / sizeof kIdCommands[0];

constexpr uint8_t kCmdPageProgram = 0x02;
constexpr uint8_t kCmdAaiWord = 0xAD;
constexpr uint8_t kCmdAaiByte = 0xAF;

// The ID the part gives to `cmd`; 0 for none (a failed transaction, or the all-ones answer).
uint32_t ReadId(const SpiFlash& flash, const IdCommand& cmd) {
    uint8_t bytes[3] = {};
    if (!flash.Transact(cmd.opcode, cmd.addr, 0, bytes, cmd.idBytes, SpiDir::Read)) return 0;
    uint32_t id = 0;
    for (uint32_t i = 0; i < cmd.idBytes; ++i)
        id = id << 8 | bytes[i];
    return id == cmd.noId ? 0 : id;
}

// Whether the engine can work with the entry; a line saying why not otherwise.
bool Usable(const FlashListEntry& e) {
    uint8_t prog = e.cmdProg;
    if (prog != kCmdPageProgram && prog != kCmdAaiWord && prog != kCmdAaiByte) {
        ReportError("Unsupported program cmd: 0x%02X\n", prog);
        return false;
    }
    if (prog != kCmdPageProgram && e.tbp == 0) {
        ReportError("AAI or AAI-word specified without specifying Tbp.\n");
        return false;
    }
    // The job divides by the sector size, and a size of 0 would make every region invalid.
    if (e.sizeKiB == 0 || e.sectorSize == 0) {
        ReportError("FLASH_SIZE or SECTOR_SIZE of 0 specified for flash ID 0x%06lX.\n",
                    static_cast<unsigned long>(e.id));
        return false;
    }
    // Beyond three address bytes the part would wrap every address round onto its start.
    if (e.sizeKiB > kSpiMaxSizeKiB) {
        ReportError(
            "FLASH_SIZE of %lu KiB specified for flash ID 0x%06lX is beyond 3-byte "
            "addresses.\n",
            static_cast<unsigned long>(e.sizeKiB), static_cast<unsigned long>(e.id));
        return false;
    }
    return true;
}

void Take(SpiFlashDesc* d, const FlashListEntry& e) {
    d->jedecId = e.id;
    plat::CopyText(d->model, sizeof d->model, e.model);
    d->flashSize = e.sizeKiB * 1024;
    d->sectorSize = e.sectorSize;
    d->opSectorErase = e.cmdSectorErase;
    d->opChipErase = e.cmdChipErase;
    d->opProgram = e.cmdProg;
    d->programMode = e.cmdProg == kCmdAaiWord   ? SpiProgramMode::AaiWord
                     : e.cmdProg == kCmdAaiByte ? SpiProgramMode::AaiByte
                                                : SpiProgramMode::Page;
    d->tbp = e.cmdProg == kCmdPageProgram ? 0 : e.tbp;
    d->useEwsr = e.cmdWriteStatEn != 0;
}

// The first entry of `list` with `id`, when the engine can use it; none when the list has no
// such entry or its first one is refused.
bool TakeFromList(SpiFlashDesc* d, const FlashListEntry* list, uint32_t id) {
    for (const FlashListEntry* e = list; e && e->id != 0; ++e) {
        if (e->id != id) continue;
        if (!Usable(*e)) return false;
        Take(d, *e);
        return true;
    }
    return false;
}

}  // namespace

bool FindSpiFlash(SpiFlash& flash, const FlashListEntry* fileList, SpiFlashIds* ids) {
    static_assert(kIdCommandCount == kSpiIdCommands);
    *ids = {};
    for (size_t i = 0; i < kIdCommandCount; ++i) {
        ids->ids[i] = ReadId(flash, kIdCommands[i]);
        if (ids->ids[i] == 0) continue;
        if (TakeFromList(&flash.desc, fileList, ids->ids[i]) ||
            TakeFromList(&flash.desc, kBuiltInFlashList, ids->ids[i])) {
            record::SetFlashPart(flash.desc.model, flash.desc.jedecId);
            return true;
        }
    }
    return false;
}

uint8_t SpiIdOpcode(size_t i) {
    return kIdCommands[i].opcode;
}

int IdentifySpiFlash(SpiFlash& flash, const FlashListEntry* fileList) {
    SpiFlashIds found;
    if (FindSpiFlash(flash, fileList, &found)) return 1;
    const uint32_t* ids = found.ids;
    for (size_t i = 0; i < kIdCommandCount; ++i) {
        ReportError("SPI flash ID = 0x%06lX, using 0x%02X command\n",
                    static_cast<unsigned long>(ids[i]), kIdCommands[i].opcode);
    }
    ReportError(
        "No matching flash ID found in the (built-in) INI file, or bad INI path or format.\n");
    return 0;
}
