// The I2C side of an EC's Vux debug interface, wired to an FTDI channel's low pins
// (i2c_pin_slave.h has the wire and the bit level).
//
// The interface answers its own address (write form kDefaultAddress, 0xC8; 0xC9 to read) and
// ignores the transaction otherwise. It acknowledges every byte written. In a read it shifts its
// answer bytes out: the first bit of a byte comes from the answer as it stands, the byte is
// taken from it when the host clocks that bit. A repeated start ends the command written before
// it; the answer stays for the read that follows.
//
// Problems(): the bit level's, a read with no answer waiting; then the target's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/models/i2c_pin_slave.h"
#include "bench/models/vux_spi_link.h"
#include "bench/models/vux_target.h"

namespace bench {

class VuxI2cLink : public I2cPinSlave {
  public:
    static constexpr uint8_t kDefaultAddress = 0xC8;

    // `address`: the 8-bit write form (bit 0 clear).
    VuxI2cLink(std::unique_ptr<VuxTarget> target, uint8_t address = kDefaultAddress);

    std::vector<std::string> Problems() const override;

    VuxTarget& Target() { return *target_; }
    const VuxTarget& Target() const { return *target_; }
    uint8_t Address() const { return address_; }
    const VuxLinkCounters& Counters() const { return counters_; }

  private:
    void Started(bool inTransaction) override;
    void Stopped() override;
    bool Addressed(uint8_t address) override;
    bool Written(uint8_t byte, PinTime at) override;
    uint8_t NextRead() override;
    uint8_t FirstBitClocked(uint8_t out, PinTime at) override;

    std::unique_ptr<VuxTarget> target_;
    uint8_t address_;
    bool firstRead_ = true;
    VuxLinkCounters counters_;
};

}  // namespace bench
