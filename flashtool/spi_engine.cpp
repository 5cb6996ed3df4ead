// The SPI flash engine's creation, its erase and read operations and its end.
#include "flashtool/spi_engine.h"

#include "flashtool/flash_list.h"
#include "flashtool/spi_identify.h"
#include "flashtool/spi_program.h"
#include "flashtool/spi_status.h"

namespace {

// Reads go in pieces of at most this many bytes, each one transaction.
constexpr uint32_t kSpiReadPiece = 256;

FlashEngine spiEngine{};
SpiFlash spiFlash{};

SpiFlash& Flash(FlashEngine* engine) {
    return *SpiState(engine);
}

int ChipErase(FlashEngine* engine) {
    const SpiFlash& flash = Flash(engine);
    return UnprotectSpiFlash(flash) && flash.Command(flash.desc.opChipErase) &&
           WaitCarriedOut(flash, "ChipErase()");
}

int EraseSector(const SpiFlash& flash, uint32_t addr) {
    return UnprotectSpiFlash(flash) &&
           flash.Transact(flash.desc.opSectorErase, static_cast<int32_t>(addr), 0, nullptr, 0,
                          SpiDir::None) &&
           WaitCarriedOut(flash, "SectorErase()");
}

int SectorErase(FlashEngine* engine, uint32_t first, uint32_t count) {
    const SpiFlash& flash = Flash(engine);
    uint32_t size = flash.desc.sectorSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (!EraseSector(flash, (first + i) * size)) return 0;
    }
    return 1;
}

int Read(FlashEngine* engine, uint32_t addr, uint8_t* buf, uint32_t len) {
    const SpiFlash& flash = Flash(engine);
    uint32_t dummy = flash.desc.fastRead ? 1 : 0;
    while (len > 0) {
        uint32_t piece = len < kSpiReadPiece ? len : kSpiReadPiece;
        if (!flash.Transact(flash.desc.opRead, static_cast<int32_t>(addr), dummy, buf, piece,
                            SpiDir::Read))
            return 0;
        addr += piece;
        buf += piece;
        len -= piece;
    }
    return 1;
}

int Write(FlashEngine* engine, uint32_t addr, const uint8_t* buf, uint32_t len) {
    return WriteSpiFlash(Flash(engine), addr, buf, len);
}

uint32_t FlashSize(FlashEngine* engine) {
    return Flash(engine).desc.flashSize;
}

uint32_t SectorSize(FlashEngine* engine) {
    return Flash(engine).desc.sectorSize;
}

// Nothing is sent to the flash: it is left as the last operation left it.
void Destroy(FlashEngine* engine) {
    engine->state = nullptr;
    spiFlash.host = {};
    engine->conn = nullptr;
}

void FillOperations(FlashEngine* engine) {
    engine->destroy = Destroy;
    engine->chipErase = ChipErase;
    engine->sectorErase = SectorErase;
    engine->read = Read;
    engine->write = Write;
    engine->flashSize = FlashSize;
    engine->sectorSize = SectorSize;
}

}  // namespace

SpiFlashDesc InitialSpiFlashDesc() {
    SpiFlashDesc d{};
    d.opWrsr = 0x01;
    d.opRead = 0x0B;
    d.opProgram = 0x02;
    d.opWrdi = 0x04;
    d.opRdsr = 0x05;
    d.opWren = 0x06;
    d.opEwsr = 0x50;
    d.opChipErase = 0xC7;
    d.opSectorErase = 0x20;
    d.fastRead = 1;
    d.programMode = SpiProgramMode::Page;
    d.tbp = 28;
    d.sectorSize = 4096;
    d.transact = SpiTransact;
    return d;
}

SpiFlash* SpiState(FlashEngine* engine) {
    return static_cast<SpiFlash*>(engine->state);
}

FlashEngine* CreateSpiEngine(EcConnection* conn, const char* flashListPath) {
    FlashEngine* engine = &spiEngine;
    *engine = FlashEngine{};
    BaseEngineInit(engine, conn);
    FlashListEntry* fileList = nullptr;
    if (flashListPath && flashListPath[0]) {
        fileList = LoadFlashList(flashListPath);
        if (!fileList) {
            engine->destroy(engine);
            return nullptr;
        }
    }
    spiFlash = SpiFlash{InitialSpiFlashDesc(), SpiHostOf(conn)};
    engine->state = &spiFlash;
    int identified = IdentifySpiFlash(spiFlash, fileList);
    if (identified) FillOperations(engine);
    FreeFlashList(fileList);
    if (identified) return engine;
    Destroy(engine);
    return nullptr;
}
