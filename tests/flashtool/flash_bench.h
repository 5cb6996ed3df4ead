// Bench boards with a flash for the flash tool's tests: each embedded-flash family and each of
// the built-in SPI parts as a target with its command line, its geometry and direct access to
// the flash the model holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/harness/board.h"

namespace test {

struct FlashTarget {
    std::string name;
    std::vector<std::string> args;  // the connection, and the engine where it is forced
    uint32_t size;                  // bytes of flash
    uint32_t sector;                // bytes per erase sector
    std::function<void(bench::Board&)> make;
    std::function<std::vector<uint8_t>(bench::Board&)> contents;
    std::function<void(bench::Board&, const std::vector<uint8_t>&)> load;
};

// 4F70 (command reads and window reads), 4F85, 4F90, 6E01, and 7B52 forced with /ebd.
std::vector<FlashTarget> EmbeddedTargets();
// An EC without embedded flash (0x5D10) with each of the 14 built-in SPI parts.
std::vector<FlashTarget> SpiTargets();

// The RAM-buffer engines: the mask-ROM code of a 7B52 (chosen on its own) and the bootstrap code
// of a 4F85 (forced with /bsc), whose flash holds the code in its first 4 KiB.
std::vector<FlashTarget> RamBufferTargets();

// An image whose normal code from 0x1000 to its end carries the header and checksum the
// bootstrap code checks.
std::vector<uint8_t> SealedImage(uint32_t size, uint8_t seed);

// A test image: every byte a function of its offset and the seed, none 0xFF-only runs.
std::vector<uint8_t> Image(uint32_t size, uint8_t seed);

}  // namespace test
