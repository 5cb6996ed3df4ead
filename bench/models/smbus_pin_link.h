// An SMBus segment wired to an FTDI channel's low pins: SCL on ADBUS0, SDA on ADBUS1 (driven by
// the adapter) and ADBUS2 (read back by it), tied together on the board, so that a host bit-bangs
// I2C transactions to the slaves on the segment (an EC's SMBus device, smbd_device.h). Both lines
// are open drain with pull-ups: a line nobody pulls low reads high; the adapter releases a line
// by making its pin an input.
//
// The wire turns the pin levels into the slave's events (smbus_device.h): a start (SDA falling
// while SCL is high) begins a transaction, or repeats one; the first byte after it is the address
// (8-bit form, bit 0 the direction), which the slave at that address on the segment acknowledges
// by pulling SDA low in the ninth clock (Start), or nobody does. Bits are taken on the rising
// edges of SCL, MSB first; after each byte written the slave pulls SDA low for an ACK when it
// takes the byte (Write) and leaves it high otherwise. In a read the slave fetches each byte as
// its first bit must go out (Read; whether the host will take another is not known yet, so it is
// told that it is not the last), changes SDA only while SCL is low, and after the eighth bit
// releases SDA for the host's bit: ACK (low) for another byte, NACK (high) to end. After a NACK
// either way the slave waits for the next start or the stop, which ends the transaction (Stop).
// Nothing stretches SCL: the adapter cannot see it.
//
// Problems(): SCL and SDA changing in one step (neither a clean start nor a clean stop), the
// adapter driving SDA high while a slave holds it low at a clock, a read the host ended after an
// ACK (the last byte read must be NACKed). The slaves' own problems are their chips'.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/models/pin_device.h"
#include "bench/models/problem_log.h"
#include "bench/models/smbus_segment.h"

namespace bench {

struct SmbusPinCounters {
    uint64_t starts = 0;        // starts and repeated starts
    uint64_t acknowledged = 0;  // addresses a slave acknowledged
    uint64_t bytes = 0;         // bytes after the address, either way
};

class SmbusPinLink : public PinDevice {
  public:
    // The wire to `segment`'s slaves; `owned` (may be null) is a segment of the wire's own that
    // the link keeps.
    explicit SmbusPinLink(SmbusSegment& segment, std::unique_ptr<SmbusSegment> owned = nullptr);

    void Drive(uint8_t value, uint8_t dir, PinTime at) override;
    uint8_t Levels() const override;
    std::vector<std::string> Problems() const override { return problems_.Lines(); }

    SmbusSegment& Segment() { return segment_; }
    const SmbusPinCounters& Counters() const { return counters_; }

  private:
    enum class State : uint8_t { Idle, Address, Write, AckToHost, Read, HostAck, Waiting };
    bool HostSda() const;
    bool Sda() const { return HostSda() && !pullLow_; }
    void Start();
    void Stop();
    void EndRead(const char* how);
    void Rising();
    void Falling();
    void Addressed();
    void Written();
    void BeginReadByte();
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    SmbusSegment& segment_;
    std::unique_ptr<SmbusSegment> owned_;
    SmbusDevice* device_ = nullptr;  // the slave that acknowledged this transaction's address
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
    uint8_t out_ = 0xFF;
    bool conflictNoted_ = false;
    SmbusPinCounters counters_;
    ProblemLog problems_{"smbus pins: "};
};

}  // namespace bench
