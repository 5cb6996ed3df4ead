// The I2C side of an EC's Vux debug interface, wired to an FTDI channel's low pins: SCL on
// ADBUS0, SDA on ADBUS1 (driven by the adapter) and ADBUS2 (read back by it), tied together on
// the board. Both lines are open drain with pull-ups: a line that nobody pulls low reads high;
// the adapter "releases" a line by making its pin an input.
//
// A start (SDA falling while SCL is high) begins a transaction and a stop (SDA rising while SCL
// is high) ends it. The first byte is the address, 8-bit form: the interface answers its own
// (write form kDefaultAddress, 0xC8; 0xC9 to read) by pulling SDA low in the ninth clock, and
// ignores the transaction otherwise. It takes data on the rising edges of SCL, MSB first, and
// acknowledges every byte written. In a read it shifts its answer bytes out, changing SDA only
// while SCL is low, and after each byte releases SDA for the host's bit: ACK (low) for another
// byte, NACK (high) to end. A repeated start ends the command written before it; the answer
// stays for the read that follows. The interface does not stretch SCL.
//
// Problems(): SCL and SDA changing in one step (neither a clean start nor a clean stop), the
// adapter driving SDA high while the interface holds it low at a clock, a read with no answer
// waiting, a read that the host ended after an ACK (the last byte read must be NACKed); then
// the target's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/models/pin_device.h"
#include "bench/models/problem_log.h"
#include "bench/models/vux_spi_link.h"
#include "bench/models/vux_target.h"

namespace bench {

class VuxI2cLink : public PinDevice {
  public:
    static constexpr uint8_t kDefaultAddress = 0xC8;

    // `address`: the 8-bit write form (bit 0 clear).
    VuxI2cLink(std::unique_ptr<VuxTarget> target, uint8_t address = kDefaultAddress);

    void Drive(uint8_t value, uint8_t dir, PinTime at) override;
    uint8_t Levels() const override;
    std::vector<std::string> Problems() const override;

    VuxTarget& Target() { return *target_; }
    const VuxTarget& Target() const { return *target_; }
    uint8_t Address() const { return address_; }
    const VuxLinkCounters& Counters() const { return counters_; }

  private:
    enum class State : uint8_t { Idle, Address, Write, AckToHost, Read, HostAck, Done };
    bool HostSda() const;
    bool Sda() const { return HostSda() && !pullLow_; }
    void Start();
    void Stop();
    void EndRead(const char* how);
    void Rising(PinTime at);
    void Falling();
    void BeginReadByte();
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    std::unique_ptr<VuxTarget> target_;
    uint8_t address_;
    uint8_t hostValue_ = 0;
    uint8_t hostDir_ = 0;
    bool scl_ = true;
    bool sda_ = true;
    bool pullLow_ = false;
    State state_ = State::Idle;
    bool reading_ = false;
    bool hostAck_ = false;
    bool ackedLast_ = false;  // the host's last bit was an ACK
    int bits_ = 0;
    uint8_t shift_ = 0;
    PinTime byteAt_ = 0;
    uint8_t out_ = 0xFF;
    bool settled_ = false;
    bool firstRead_ = true;
    bool conflictNoted_ = false;
    VuxLinkCounters counters_;
    ProblemLog problems_{"vux i2c: "};
};

}  // namespace bench
