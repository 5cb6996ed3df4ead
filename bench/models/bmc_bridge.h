// A USB-PD debug bridge: a C5x chip (kChipId) whose Vux debug interface an FTDI channel reaches
// over I2C (vux_i2c_link.h) and whose BMC block (bmc_block.h, XRAM 0x0600-0x0651) drives a CC
// line (cc_line.h) to a target EC's Vux debug interface over USB-PD (vux_pd_target.h). The host
// reaches the target only through the bridge's registers. The bridge's own 8051 runs its
// firmware, which uses the BMC block, until the host halts it through the bridge's interface
// (command C8); nothing resumes it but a power cycle.
//
// Time: a host access to the bridge's registers happens at the time of the Vux command that
// makes it, or at the board's time when that is later.
//
// Problems() (the line settled up to the board's time first): the I2C link's and the bridge
// interface's, the BMC block's, then the target's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/fault_plan.h"
#include "bench/models/bmc_block.h"
#include "bench/models/cc_line.h"
#include "bench/models/ec_chip.h"
#include "bench/models/pin_device.h"
#include "bench/models/vux_i2c_link.h"
#include "bench/models/vux_pd_target.h"
#include "platform/virtual_clock.h"

namespace bench {

class BmcBridge : public PinDevice {
  public:
    static constexpr uint16_t kChipId = 0x0C51;

    // `target`: the EC behind the PD link; `faults` (may be null): the board's plan, for the EC
    // reads and writes of both interfaces.
    BmcBridge(plat::VirtualClock& clock, EcChip& target, FaultPlan* faults,
              uint8_t i2cAddress = VuxI2cLink::kDefaultAddress);

    void Drive(uint8_t value, uint8_t dir, PinTime at) override { link_->Drive(value, dir, at); }
    uint8_t Levels() const override { return link_->Levels(); }
    std::vector<std::string> Problems() const override;

    EcChip& Chip() { return *chip_; }
    VuxI2cLink& Link() { return *link_; }
    VuxTarget& BridgeInterface() { return link_->Target(); }
    BmcBlock& Bmc() { return *bmc_; }
    CcLine& Line() { return line_; }
    VuxPdTarget& Target() { return *target_; }
    // The bridge's 8051 runs its firmware (it has not been halted).
    bool FirmwareRuns() const { return !link_->Target().Halted(); }

  private:
    PinTime Now() const;

    plat::VirtualClock& clock_;
    mutable CcLine line_;  // settled up to now before its ends' problems are told
    std::unique_ptr<EcChip> chip_;
    std::unique_ptr<VuxI2cLink> link_;
    std::unique_ptr<BmcBlock> bmc_;
    std::unique_ptr<VuxPdTarget> target_;
};

}  // namespace bench
