// A Linux tool on the board finds its host SMBus adapters as i2c-dev nodes, and never the
// machine's; the SPB driver's device is there too, for the Windows transport's tests.
#include "bench/harness/board.h"
#include "hostio/i2c_dev.h"

namespace bench {

void Board::InstallHostSmbus() {
    if (!i2cDevNodes_) i2cDevNodes_ = std::make_unique<I2cDevNodes>(*this);
    i2cdev::InstallI2cDevices(&i2cDevNodes_->Ops());
    spb::InstallSpbDriver(&spbDriver_.Ops());
}

void Board::UninstallHostSmbus() {
    i2cdev::InstallI2cDevices(nullptr);
    spb::InstallSpbDriver(nullptr);
}

}  // namespace bench
