#include "bench/harness/bmc_bridge_board.h"

#include <memory>

namespace bench {

BmcBridge& AddBmcBridge(Board& board, EcChip& target, const BmcBridgeSetup& setup) {
    FtdiChip& chip = board.AddFtdiChip(setup.chip);
    BmcBridge& bridge = chip.Keep(
        std::make_unique<BmcBridge>(board.Clock(), target, &board.Faults(), setup.i2cAddress));
    chip.Channel(0).Connect(&bridge);
    return bridge;
}

BmcBridge* BmcBridgeOf(Board& board, size_t index) {
    return index < board.FtdiCount() ? board.Ftdi(index).Find<BmcBridge>() : nullptr;
}

}  // namespace bench
