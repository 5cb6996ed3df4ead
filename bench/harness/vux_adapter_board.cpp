#include "bench/harness/vux_adapter_board.h"

#include <memory>

namespace bench {

VuxAdapter AddVuxAdapter(Board& board, EcChip& ec, const VuxAdapterSetup& setup) {
    VuxAdapter a;
    a.chip = &board.AddFtdiChip(setup.chip);
    auto target = std::make_unique<VuxTarget>(ec, &board.Faults());
    a.target = target.get();
    a.target->SetLateAck(setup.lateAckBytes, setup.lateAckFrom);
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

VuxAdapter VuxAdapterOf(Board& board, size_t index) {
    VuxAdapter a;
    a.chip = &board.Ftdi(index);
    a.spi = a.chip->Find<VuxSpiLink>();
    a.i2c = a.chip->Find<VuxI2cLink>();
    if (a.spi) a.target = &a.spi->Target();
    if (a.i2c) a.target = &a.i2c->Target();
    return a;
}

}  // namespace bench
