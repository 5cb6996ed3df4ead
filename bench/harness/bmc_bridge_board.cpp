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

BmcBridge* FirstBmcBridge(Board& board) {
    for (size_t i = 0; i < board.FtdiCount(); ++i) {
        if (BmcBridge* bridge = BmcBridgeOf(board, i)) return bridge;
    }
    return nullptr;
}

PlantedSweep PdFaultSweep(PdFault fault) {
    PlantedSweep sweep;
    sweep.count = [](Board& clean) -> uint64_t {
        BmcBridge* bridge = FirstBmcBridge(clean);
        return bridge ? bridge->Target().Commands() : 0;
    };
    sweep.plant = [fault](Board& board, uint64_t step) {
        PdFault at = fault;
        at.nth = step;
        if (BmcBridge* bridge = FirstBmcBridge(board)) bridge->Target().AddFault(at);
    };
    sweep.describe = [fault](uint64_t step) {
        PdFault at = fault;
        at.nth = step;
        return at.Describe();
    };
    return sweep;
}

}  // namespace bench
