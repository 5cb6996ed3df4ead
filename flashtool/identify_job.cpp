#include "flashtool/identify_job.h"

#include "flashtool/board_identity.h"
#include "flashtool/flash_list.h"
#include "flashtool/report_error.h"
#include "flashtool/spi_identify.h"
#include "flashtool/tool_connection.h"
#include "platform/platform.h"
#include "platform/result_record.h"

namespace {

unsigned long UL(uint32_t v) {
    return static_cast<unsigned long>(v);
}

// The part behind the EC's SPI host, found by the ID commands in the flash list file's entries
// and then in the built-in ones, as the SPI engine finds it.
bool IdentifySpiPart(EcConnection* conn, const char* flashListPath) {
    FlashListEntry* fileList = nullptr;
    if (flashListPath && flashListPath[0]) {
        fileList = LoadFlashList(flashListPath);
        if (!fileList) {
            ReportError("Flash list file %s is invalid or has no section.\n", flashListPath);
            return false;
        }
    }
    SpiFlash flash{InitialSpiFlashDesc(), SpiHostOf(conn)};
    SpiFlashIds found;
    const bool matched = FindSpiFlash(flash, fileList, &found);
    FreeFlashList(fileList);
    if (matched) {
        NoteSpiPart(flash.desc);
        return true;
    }
    ReportError(
        "Chip %04X: no flash list entry has the SPI flash's ID (0x%06lX by %02Xh, 0x%04lX "
        "by %02Xh, 0x%04lX by %02Xh).\n",
        conn->chipId, UL(found.ids[0]), SpiIdOpcode(0), UL(found.ids[1]), SpiIdOpcode(1),
        UL(found.ids[2]), SpiIdOpcode(2));
    return false;
}

bool IdentifyFlash(EcConnection* conn, const FlashOptions* o) {
    NoteEngineKind(conn, o->flashType);
    if (boardIdentity.flashType == kFlashTypeSpi) {
        if (!IdentifySpiPart(conn, o->flashListPath)) return false;
    } else {
        NoteEmbeddedFlash(conn);
    }
    const BoardIdentity& b = boardIdentity;
    if (b.flashSize != 0 && b.sectorSize != 0) return true;
    // A job would refuse it: nothing can be erased or written.
    ReportError("Chip %04X: the %s engine sees a flash of 0x%lX bytes in sectors of 0x%lX bytes.\n",
                b.chipId, b.engine, UL(b.flashSize), UL(b.sectorSize));
    return false;
}

void PrintIdentity(const BoardIdentity& b) {
    plat::Printf("chip_id: %04X\n", b.chipId);
    plat::Printf("chip_rev: %02X\n", b.chipRev);
    plat::Printf("family: %s\n", b.family);
    plat::Printf("engine: %s\n", b.engine);
    plat::Printf("engine_choice: %s\n", b.engineForced ? "forced" : "automatic");
    plat::Printf("flash_part: %s\n", b.part);
    if (b.partIdKnown)
        plat::Printf("flash_id: %06lX\n", UL(b.partId));
    else
        plat::Printf("flash_id: none\n");
    plat::Printf("flash_size: 0x%lX\n", UL(b.flashSize));
    plat::Printf("sector_size: 0x%lX\n", UL(b.sectorSize));
    plat::Printf("protect_unit: 0x%lX\n", UL(b.sectorSize));
    if (b.reserved)
        plat::Printf("reserved: 0x%lX~0x%lX\n", UL(b.reservedStart), UL(b.reservedEnd));
    else
        plat::Printf("reserved: none\n");
}

}  // namespace

int RunIdentifyJob(const FlashOptions* o) {
    plat::SleepMs(o->delayMs);
    // As in a flash job: an interrupt waits until the reset mode is left and the connection closed.
    plat::HoldInterrupts();
    ToolConnection tc{};
    // Mode 3's register settings on the working connection are for the flash work, which /id
    // does not do: only the mode itself is entered, and left at the close.
    bool ok = OpenToolConnection(o, &tc) && IdentifyFlash(tc.working, o);
    if (!CloseToolConnection(&tc)) ok = false;
    if (!ok) return 1;
    if (const char* engine = FlashTypeRecordName(boardIdentity.flashType))
        record::SetFlash(boardIdentity.flashSize, engine);
    PrintIdentity(boardIdentity);
    return 0;
}
