// Programming an erased SPI flash area: page program in 256-byte pages, single-byte program, and
// the auto-address-increment (AAI) sequences of byte and word parts.
#pragma once

#include <cstdint>

#include "flashtool/spi_engine.h"

constexpr uint32_t kSpiPageSize = 256;
constexpr uint8_t kSpiOpByteProgram = 0x02;

// Each piece runs to the end of the 256-byte page it starts in; a write enable before each and a
// ready wait after.
int PageProgram(const SpiFlash& flash, uint32_t addr, const uint8_t* data, uint32_t len);
// One byte a program command, each with its write enable and ready wait.
int ByteProgram(const SpiFlash& flash, uint32_t addr, const uint8_t* data, uint32_t len);
// An AAI sequence of `unit`-byte commands (1 or 2); bytes before the first unit boundary and
// after the last whole unit go through ByteProgram.
int AaiProgram(const SpiFlash& flash, uint32_t addr, const uint8_t* data, uint32_t len,
               uint32_t unit);
// The unprotect sequence, then the descriptor's program mode.
int WriteSpiFlash(const SpiFlash& flash, uint32_t addr, const uint8_t* data, uint32_t len);
