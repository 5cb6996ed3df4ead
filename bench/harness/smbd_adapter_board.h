// An FTDI adapter wired to an EC's SMBus device, on a bench board: an FTDI chip on the board's
// USB whose channel A bit-bangs I2C on the wire where the EC's SMBus device (smbd_device.h)
// answers at its SMBDADR (0xC0 after power-up). On 4F8x and 4F9x that wire is the EC's own bus 2,
// which the device shares with the EC's host controllers; on the other families it is a wire of
// its own.
//
//   bench::Board board;
//   bench::EcChip& ec = *board.AddIndexedEc(0x4F85);
//   bench::SmbdLink link = bench::AddSmbdLink(board, ec);
//   ... run the tool with /smbd c0 ...
//   link.device->Counters().setAdrs; link.chip->Counters().RoundTrips(); board.Problems();
#pragma once

#include <cstddef>

#include "bench/harness/board.h"
#include "bench/models/ftdi_chip.h"
#include "bench/models/smbd_device.h"
#include "bench/models/smbus_pin_link.h"

namespace bench {

// What AddSmbdLink put on the board; the board owns it all.
struct SmbdLink {
    FtdiChip* chip = nullptr;
    SmbusPinLink* pins = nullptr;
    SmbdDevice* device = nullptr;
};

// Null members when `ec` is plain memory, which has no SMBus device.
SmbdLink AddSmbdLink(Board& board, EcChip& ec, const FtdiChipSetup& chip = {});
// The link of the board's `index`-th FTDI chip (null pins and device when it has none).
SmbdLink SmbdLinkOf(Board& board, size_t index = 0);

}  // namespace bench
