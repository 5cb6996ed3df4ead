#include "bench/harness/vux_adapter_board.h"

#include <memory>

namespace bench {

VuxAdapter AddVuxAdapter(Board& board, EcChip& ec, const VuxAdapterSetup& setup) {
    VuxAdapter a;
    a.chip = &board.AddFtdiChip(setup.chip);
    auto target = std::make_unique<VuxTarget>(ec, &board.Faults());
    a.target = target.get();
    PinDevice* pins = nullptr;
    if (setup.bus == VuxBus::Spi) {
        a.spi = &a.chip->Keep(std::make_unique<VuxSpiLink>(std::move(target)));
        pins = a.spi;
    } else {
        a.i2c = &a.chip->Keep(std::make_unique<VuxI2cLink>(std::move(target), setup.i2cAddress));
        pins = a.i2c;
    }
    a.chip->Channel(0).Connect(pins);
    return a;
}

}  // namespace bench
