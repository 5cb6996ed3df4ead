// Putting an SPI flash behind an EC's SPI host on a bench board, and keeping the flash's contents
// in the board's state folder between runs.
//
//   bench::Board board;
//   bench::EcChip& ec = *board.AddIndexedEc(0x5D10);
//   std::string error;
//   bench::SpiHost* host = bench::AddSpiFlash(board, ec, *bench::FindSpiFlashPart("w25x80"), error);
//   host->Flash()->Contents() ...
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bench/harness/board.h"
#include "bench/models/spi_host.h"

namespace bench {

// Whether a family keeps its firmware in an SPI flash behind the EC: every family but those with
// an embedded flash (4F70, 4F8x, 4F9x, 6E0x, 7B5x).
bool KeepsFirmwareInSpiFlash(uint16_t chipId);

// Whether an EC of this ID can carry an SPI host: not where its embedded-flash registers take the
// SPI host's (4F70, 6E0x and 7B5x keep theirs at 0xFEAB-0xFEAD). False with one line in `error`.
bool CanCarrySpiHost(uint16_t chipId, std::string& error);

// Puts an SPI host with `flash` (null: nothing behind it) on `ec`, which keeps it; an EC that
// has a host already gets the flash in place of the one before. Null with `error` set when the EC
// cannot carry an SPI host or is plain memory. Nothing persists: see PersistSpiFlash.
SpiHost* PutSpiFlash(EcChip& ec, plat::VirtualClock& clock, std::unique_ptr<SpiFlash> flash,
                     std::string& error);

// The state file of the SPI flash of a board's EC: "ec<index>-<id>-spi-<part>.bin", e.g.
// "ec0-5d10-spi-w25x80.bin", the part's name in lower case.
std::string SpiFlashStateName(size_t ecIndex, uint16_t chipId, const SpiFlashPart& part);

// Keeps the contents of the flash behind the SPI host of the board's EC `ecIndex` in the state
// folder (Board::Persist): loaded now if its file is there, saved with the board. Once a flash,
// since the board keeps its storage from here on: its flash must not be replaced afterwards.
void PersistSpiFlash(Board& board, size_t ecIndex);
// PersistSpiFlash for every EC of the board that has an SPI flash. Bench mode calls it once the
// board is complete, so that a board file can still replace the flash a part name gave.
void PersistSpiFlashes(Board& board);

// A new, erased flash of `part` behind an SPI host on the board's EC `ec`, kept in the state
// folder: PutSpiFlash, then PersistSpiFlash. Null with `error` set as PutSpiFlash does, or when
// `ec` is not on the board.
SpiHost* AddSpiFlash(Board& board, EcChip& ec, const SpiFlashPart& part, std::string& error);

}  // namespace bench
