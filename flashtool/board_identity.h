// What a zelflash run learnt of the board it worked on: the chip once the connection is open,
// the engine kind once it is chosen, and the flash part once it is identified. The record is
// filled as the run goes and a field not reached keeps its zero, so that a run that failed
// half-way still tells what it saw. ZelflashMain clears it at the start of every run.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"
#include "flashtool/flash_engine.h"
#include "flashtool/spi_engine.h"

struct BoardIdentity {
    // The chip, as the working connection read it at the open (the second EC with /ecsmb).
    bool chipKnown;
    uint16_t chipId;
    uint8_t chipRev;
    const char* family;  // "4F8x"; "unknown" for an ID of no family

    // The engine kind that works (or would work) on the flash.
    bool engineKnown;
    int32_t flashType;   // kFlashTypeSpi ... kFlashTypeBsc
    bool engineForced;   // by /ext, /ebd, /mask or /bsc
    const char* engine;  // FlashTypeName(flashType)

    // The flash: the SPI part from the flash list, or the chip's embedded flash.
    bool flashKnown;
    char part[20];     // the SPI part's model, or "embedded"
    bool partIdKnown;  // an SPI part: its ID as the ID commands give it
    uint32_t partId;
    uint32_t flashSize;   // bytes
    uint32_t sectorSize;  // bytes; protected blocks cover whole sectors of it
    bool reserved;        // a range the job never writes (the bootstrap code's first 4 KiB)
    uint32_t reservedStart;
    uint32_t reservedEnd;  // inclusive
};

// The board of the run under way.
extern BoardIdentity boardIdentity;

void ClearBoardIdentity();
// Reads nothing from the EC: the connection keeps what its open learnt.
void NoteChip(const EcConnection* conn);
void NoteEngineKind(const EcConnection* conn, int32_t flashTypeOption);
// An SPI part as identification described it.
void NoteSpiPart(const SpiFlashDesc& desc);
// The chip's embedded flash, as the embedded and RAM-buffer engines report its geometry.
void NoteEmbeddedFlash(const EcConnection* conn);
// The flash of the engine a job created, of the kind NoteEngineKind chose.
void NoteEngine(FlashEngine* engine);
