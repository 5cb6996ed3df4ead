// A second EC on a bench board: an EC that no host port reaches, wired with its SMBus device
// (smbd_device.h) to one of a first EC's SMBus buses, so that a tool gets to it only through the
// first EC (a tunnel). It is the same chip model as a first EC: its registers, its embedded flash
// (kept in the state folder as "ec<index>-<id>.eflash", e.g. "ec1-4f85.eflash") or SPI flash, its
// 8051 and the programs it runs (the bootstrap code on 4F8x/4F9x), without the keyboard-controller
// and ACPI ports, which the first EC holds.
//
//   bench::Board board;
//   bench::EcChip& first = *board.AddIndexedEc(0x4F85);
//   std::string error;
//   bench::EcChip* ec2 = bench::AddSecondEc(board, first, {0, 0xC0}, bench::EcChip::FromChipId(0x4F85),
//                                           error);
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bench/harness/board.h"
#include "bench/models/ec_chip.h"

namespace bench {

// Where a second EC's SMBus device sits: a bus of the first EC (0 to 3) and the address its
// SMBDADR holds when the board starts (8-bit form, even; 0xC0 is the power-up value, another one
// a board whose EC was moved there and stayed powered).
struct SecondEcPlace {
    uint8_t bus = 0;
    uint8_t address = 0xC0;
};

// Puts `chip` on the board behind `first`'s bus `place.bus` at `place.address`; `first` gets its
// SMBus side and its own SMBus device (on 4F8x/4F9x at its bus 2) if it has none yet. Null with
// `error` set when `first` has no SMBus buses (plain memory), the bus or address is out of range,
// or another device answers at that address on that bus (on 4F8x/4F9x bus 2 the first EC's own
// device at its SMBDADR).
EcChip* AddSecondEc(Board& board, EcChip& first, SecondEcPlace place, std::unique_ptr<EcChip> chip,
                    std::string& error);

// Every EC's SMBus device moves to the address its SMBDADR holds now: bench mode calls it after
// the ECs' RAM was loaded from the state folder, where a run may have left a second EC moved.
void FollowSmbdAddresses(Board& board);

}  // namespace bench
