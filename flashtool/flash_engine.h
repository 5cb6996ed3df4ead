// The flash engine: one record of operations behind which every kind of EC flash (SPI flash
// behind the EC's SPI host, the embedded flash, the RAM-buffer protocols of the mask-ROM and the
// bootstrap code) erases, programs and reads. The job never calls an engine directly: it goes
// through the job-side operations (flash_job_ops.h), which add the messages and the bootstrap
// code's rules.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"
#include "ecaccess/transport_table.h"

struct FlashEngine {
    // Leaves the flash mode the engine entered, then detaches from the connection.
    void (*destroy)(FlashEngine* engine);
    int (*chipErase)(FlashEngine* engine);
    // Erases `count` sectors from sector number `first` (sector number = address / sector size).
    int (*sectorErase)(FlashEngine* engine, uint32_t first, uint32_t count);
    int (*read)(FlashEngine* engine, uint32_t addr, uint8_t* buf, uint32_t len);
    // Programs `len` bytes at `addr`; the area must be erased.
    int (*write)(FlashEngine* engine, uint32_t addr, const uint8_t* buf, uint32_t len);
    uint32_t (*flashSize)(FlashEngine* engine);
    uint32_t (*sectorSize)(FlashEngine* engine);
    EcConnection* conn;  // cleared by destroy
    // "BSC " and a zero byte for the bootstrap-code engine; first byte 0 for every other.
    char tag[5];
    void* state;  // the kind's own state
};

// Engine kinds as the options force them; 0 is the automatic choice.
constexpr int32_t kFlashTypeAuto = 0;
constexpr int32_t kFlashTypeSpi = 1;   // /ext
constexpr int32_t kFlashTypeEbd = 2;   // /ebd
constexpr int32_t kFlashTypeMask = 3;  // /mask
constexpr int32_t kFlashTypeBsc = 4;   // /bsc

// The first step of every kind's creation: stores `conn`, clears the tag, sets a destroy that
// only detaches, and writes 0x48 to the watchdog register. Always succeeds.
int BaseEngineInit(FlashEngine* engine, EcConnection* conn);

// The bootstrap code lives in the first 4 KiB of the flash, which the job skips like a protected
// block.
constexpr uint32_t kBootstrapCodeEnd = 0xFFF;

// True when the engine is the bootstrap code's (all five bytes of the tag compared).
bool IsBootstrapEngine(const FlashEngine* engine);
// Gives the engine the bootstrap code's tag.
void SetBootstrapTag(FlashEngine* engine);

// The kind the options and the chip call for (kFlashTypeSpi ... kFlashTypeBsc).
int32_t ChooseFlashType(const EcConnection* conn, int32_t flashType);
// The kind a chip gets when the options leave the choice to the tool, by its family and the
// route its connection gives the engines.
int32_t AutomaticFlashType(uint16_t chipId, EngineRoute route);
// "spi", "embedded", "mask-rom" or "bootstrap"; "none" for any other value.
const char* FlashTypeName(int32_t flashType);
// The result record's names of the kinds: "spi", "ebd", "mask" or "bsc"; none for another value.
const char* FlashTypeRecordName(int32_t flashType);

// Chooses the kind and runs its creation; none when that creation failed (it said why).
FlashEngine* CreateFlashEngine(EcConnection* conn, const char* flashListPath, int32_t flashType);

// Each kind's creation. `flashListPath` may be null or empty: the built-in list alone.
FlashEngine* CreateSpiEngine(EcConnection* conn, const char* flashListPath);
FlashEngine* CreateEbdEngine(EcConnection* conn);
FlashEngine* CreateMaskRomEngine(EcConnection* conn);
FlashEngine* CreateBootstrapEngine(EcConnection* conn);

// The bootstrap code's check of the firmware image's checksum in the flash; false after the
// line that says so.
int BscVerifyChecksum(FlashEngine* engine);
