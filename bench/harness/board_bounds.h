// The most a board built from a board file or an ECBENCH value may hold: a text of a few hundred
// kilobytes could otherwise ask for thousands of parts with a flash each, more memory than the
// machine has. Checked after every part and every line, so that a board that grows past a bound
// is refused with one line before it gets much bigger.
#pragma once

#include <cstdint>
#include <string>

#include "bench/harness/board.h"

namespace bench {

// ECs (of either vendor) and FTDI chips together.
constexpr uint64_t kMaxBoardParts = 64;
// What the parts' memories need together: each EC's 64 KiB space, its embedded flash, the SPI
// flash behind it, a second-vendor EC's eflash.
constexpr uint64_t kMaxBoardMemory = uint64_t{256} << 20;

// The parts on the board, and the bytes their memories take.
uint64_t BoardParts(const Board& board);
uint64_t BoardMemory(const Board& board);

// False with one line in `error` when the board is past a bound.
bool WithinBoardBounds(const Board& board, std::string& error);

}  // namespace bench
