// A USB-PD debug bridge on a bench board (bmc_bridge.h): an FTDI chip on the board's USB whose
// channel A reaches a C5x bridge chip's Vux debug interface over I2C, the bridge's CC line
// reaching the Vux debug interface of an EC of the board.
//
//   bench::Board board;
//   bench::EcChip& ec = *board.AddIndexedEc(0x4F85);
//   bench::BmcBridge& bridge = bench::AddBmcBridge(board, ec);
//   ... run the tool with /vuxi2c c8 /bmc ...
//   bridge.Line().Counters().messagesOut; bridge.Target().Target().Halted(); board.Problems();
#pragma once

#include <cstdint>

#include "bench/harness/board.h"
#include "bench/harness/fault_sweep.h"
#include "bench/models/bmc_bridge.h"

namespace bench {

struct BmcBridgeSetup {
    uint8_t i2cAddress = VuxI2cLink::kDefaultAddress;  // the bridge's, 8-bit write form
    FtdiChipSetup chip = {};
};

BmcBridge& AddBmcBridge(Board& board, EcChip& target, const BmcBridgeSetup& setup = {});
// The bridge on the board's `index`-th FTDI chip, or null.
BmcBridge* BmcBridgeOf(Board& board, size_t index = 0);
// The first bridge on the board, or null.
BmcBridge* FirstBmcBridge(Board& board);

// A planted sweep (fault_sweep.h) of `fault` at every command message the target of the board's
// first bridge takes in the clean run (`fault.nth` is set per step): for fault sweeps over the PD
// link, beside the plan's USB and EC faults.
PlantedSweep PdFaultSweep(PdFault fault);

}  // namespace bench
