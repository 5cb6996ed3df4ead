// An FTDI adapter wired to an EC's Vux debug interface, on a bench board: an FTDI chip on the
// board's USB whose channel A drives the interface over SPI (vux_spi_link.h) or I2C
// (vux_i2c_link.h), the interface reaching the EC's spaces (vux_target.h).
//
//   bench::Board board;
//   bench::EcChip& ec = *board.AddIndexedEc(0x4F85);
//   bench::VuxAdapter a = bench::AddVuxAdapter(board, ec, {bench::VuxBus::I2c});
//   ... run the tool with /vuxi2c c8 ...
//   a.target->Halted(); a.chip->Counters().RoundTrips(); board.Problems();
#pragma once

#include <cstdint>

#include "bench/harness/board.h"
#include "bench/models/vux_i2c_link.h"
#include "bench/models/vux_spi_link.h"
#include "bench/models/vux_target.h"

namespace bench {

enum class VuxBus : uint8_t { Spi, I2c };

struct VuxAdapterSetup {
    VuxBus bus = VuxBus::Spi;
    uint8_t i2cAddress = VuxI2cLink::kDefaultAddress;  // 8-bit write form
    FtdiChipSetup chip = {};
    // The target's handshakes come this many bytes late from its lateAckFrom-th command on
    // (VuxTarget::SetLateAck); 0: on time.
    uint32_t lateAckBytes = 0;
    uint64_t lateAckFrom = 1;
};

// What AddVuxAdapter put on the board; the board owns it all.
struct VuxAdapter {
    FtdiChip* chip = nullptr;
    VuxTarget* target = nullptr;
    VuxSpiLink* spi = nullptr;  // one of the two, by the bus
    VuxI2cLink* i2c = nullptr;
};

VuxAdapter AddVuxAdapter(Board& board, EcChip& ec, const VuxAdapterSetup& setup = {});
// The adapter AddVuxAdapter put on the board as its `index`-th FTDI chip (a chip with neither
// link gives a null target).
VuxAdapter VuxAdapterOf(Board& board, size_t index = 0);

}  // namespace bench
