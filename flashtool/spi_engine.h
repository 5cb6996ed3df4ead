// The SPI flash engine: the usual SPI flash commands (status, write enable, unprotect, sector and
// chip erase, page or AAI programming, fast read) sent through the EC's SPI host, with the part's
// geometry and command bytes from the flash list. CreateSpiEngine (flash_engine.h) makes it; its
// parts are the status commands (spi_status.h), programming (spi_program.h) and identification
// (spi_identify.h).
#pragma once

#include <cstdint>

#include "flashtool/flash_engine.h"
#include "flashtool/spi_transact.h"

enum class SpiProgramMode : uint32_t {
    Page = 0,     // page program, 256-byte pages
    AaiByte = 2,  // auto address increment, one byte a command
    AaiWord = 3,  // auto address increment, two bytes a command
};

// What the engine knows of the part: its command bytes and geometry.
struct SpiFlashDesc {
    uint8_t opWrsr;
    uint8_t opRead;     // fast read
    uint8_t opProgram;  // set at identification
    uint8_t opWrdi;
    uint8_t opRdsr;
    uint8_t opWren;
    uint8_t opEwsr;
    uint8_t opChipErase;    // set at identification
    uint8_t opSectorErase;  // set at identification
    uint32_t fastRead;      // 1: one dummy byte between the address and the data read
    SpiProgramMode programMode;
    uint32_t tbp;      // byte-program time of AAI parts, microseconds
    uint32_t jedecId;  // ID of the matched list entry
    char model[20];    // at most 19 characters and a zero
    uint32_t flashSize;
    uint32_t sectorSize;
    uint32_t useEwsr;  // 1: the enable-write-status command before every status write
    SpiTransactFn transact;
};

// The descriptor before identification.
SpiFlashDesc InitialSpiFlashDesc();

// The engine's state: the part and the host its transactions run on.
struct SpiFlash {
    SpiFlashDesc desc;
    SpiHost host;

    int Transact(uint8_t opcode, int32_t addr, uint32_t dummy, uint8_t* data, uint32_t len,
                 SpiDir dir) const {
        return desc.transact(host, opcode, addr, dummy, data, len, dir);
    }
    // A command without address or data.
    int Command(uint8_t opcode) const {
        return Transact(opcode, kSpiNoAddress, 0, nullptr, 0, SpiDir::None);
    }
    // A write transaction: its data is only read.
    int Send(uint8_t opcode, int32_t addr, const uint8_t* data, uint32_t len) const {
        return Transact(opcode, addr, 0, const_cast<uint8_t*>(data), len, SpiDir::Write);
    }
};

// The state of the engine CreateSpiEngine made (the engine is one static instance); null once
// it is destroyed.
SpiFlash* SpiState(FlashEngine* engine);
