#include "bench/models/bmc_bridge.h"

#include <algorithm>

namespace bench {

BmcBridge::BmcBridge(plat::VirtualClock& clock, EcChip& target, FaultPlan* faults,
                     uint8_t i2cAddress)
    : clock_(clock),
      chip_(EcChip::FromChipId(kChipId)),
      link_(std::make_unique<VuxI2cLink>(std::make_unique<VuxTarget>(*chip_, faults), i2cAddress)),
      bmc_(std::make_unique<BmcBlock>(
          line_, [this] { return Now(); }, [this] { return FirmwareRuns(); })),
      target_(std::make_unique<VuxPdTarget>(line_, std::make_unique<VuxTarget>(target, faults))) {
    bmc_->Attach(*chip_);
}

PinTime BmcBridge::Now() const {
    return std::max(PinTimeOfUs(clock_.NowUs()), link_->Target().CommandTime());
}

std::vector<std::string> BmcBridge::Problems() const {
    line_.Settle(Now());
    std::vector<std::string> all = link_->Problems();
    for (const std::string& p : chip_->Problems())
        all.push_back(p);
    for (const std::string& p : target_->Problems())
        all.push_back(p);
    return all;
}

}  // namespace bench
