// An I2C slave wired to an FTDI channel's low pins: SCL on ADBUS0, SDA on ADBUS1 (driven by the
// adapter) and ADBUS2 (read back by it), tied together on the board. Both lines are open drain
// with pull-ups: a line that nobody pulls low reads high; the adapter releases a line by making
// its pin an input.
//
// This is the bit level that every such slave shares. A start (SDA falling while SCL is high)
// begins a transaction, or repeats one, and a stop (SDA rising while SCL is high) ends it. The
// first byte after a start is the address (8-bit form, bit 0 the direction); bits are taken on
// the rising edges of SCL, MSB first. The slave acknowledges a byte written by pulling SDA low in
// the ninth clock. In a read it shifts its bytes out, changing SDA only while SCL is low, and
// after the eighth bit releases SDA for the host's bit: ACK (low) for another byte, NACK (high)
// to end. After a byte not acknowledged, or a NACK, the slave waits for the next start or the
// stop. Nothing stretches SCL.
//
// What the slave does with the bytes is its own, through the hooks below. Problems(): SCL and
// SDA changing in one step (neither a clean start nor a clean stop), the adapter driving SDA high
// while the slave holds it low at a clock, a read the host ended after an ACK (the last byte
// read must be NACKed), and what the hooks add.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/pin_device.h"
#include "bench/models/problem_log.h"

namespace bench {

class I2cPinSlave : public PinDevice {
  public:
    void Drive(uint8_t value, uint8_t dir, PinTime at) override;
    uint8_t Levels() const override;
    std::vector<std::string> Problems() const override { return problems_.Lines(); }

  protected:
    // `lead` starts every problem line ("vux i2c: "); `holder` names who holds SDA low in the
    // conflict line ("the interface").
    I2cPinSlave(std::string lead, const char* holder);

    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

  private:
    enum class State : uint8_t { Idle, Address, Write, AckToHost, Read, HostAck, Waiting };

    // A start; `inTransaction` when it repeats one (no stop since the last start).
    virtual void Started(bool inTransaction) = 0;
    // A stop.
    virtual void Stopped() = 0;
    // The address byte (bit 0 the direction) is complete: true to acknowledge it.
    virtual bool Addressed(uint8_t address) = 0;
    // A byte written, its last bit taken at `at`: true to acknowledge it.
    virtual bool Written(uint8_t byte, PinTime at) = 0;
    // The byte to read whose first bit must go out now.
    virtual uint8_t NextRead() = 0;
    // The host clocks the first bit of `out`, the byte NextRead() gave: the byte that goes out.
    virtual uint8_t FirstBitClocked(uint8_t out, PinTime) { return out; }

    bool HostSda() const;
    bool Sda() const { return HostSda() && !pullLow_; }
    void Start();
    void Stop();
    void EndRead(const char* how);
    void Rising(PinTime at);
    void Falling();
    void BeginReadByte();

    const char* holder_;
    uint8_t hostValue_ = 0;
    uint8_t hostDir_ = 0;
    bool scl_ = true;
    bool sda_ = true;
    bool pullLow_ = false;
    State state_ = State::Idle;
    bool reading_ = false;
    bool hostAck_ = false;
    bool ackedLast_ = false;  // the host's last bit was an ACK
    bool settled_ = false;    // the read byte's first bit was clocked
    bool conflictNoted_ = false;
    int bits_ = 0;
    uint8_t shift_ = 0;
    PinTime byteAt_ = 0;
    uint8_t out_ = 0xFF;
    ProblemLog problems_;
};

}  // namespace bench
