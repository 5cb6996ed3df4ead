// An SMBus segment wired to an FTDI channel's low pins (i2c_pin_slave.h has the wire and the
// bit level), so that a host bit-bangs I2C transactions to the slaves on the segment (an EC's
// SMBus device, smbd_device.h).
//
// The wire turns the pin levels into the slave's events (smbus_device.h): the address after a
// start is acknowledged by the slave at that address on the segment (Start), or by nobody. After
// each byte written the slave acknowledges when it takes the byte (Write). In a read the slave
// fetches each byte as its first bit must go out (Read; whether the host will take another is
// not known yet, so it is told that it is not the last). The stop ends the transaction (Stop).
//
// Problems(): the bit level's. The slaves' own problems are their chips'.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/models/i2c_pin_slave.h"
#include "bench/models/smbus_segment.h"

namespace bench {

struct SmbusPinCounters {
    uint64_t starts = 0;        // starts and repeated starts
    uint64_t acknowledged = 0;  // addresses a slave acknowledged
    uint64_t bytes = 0;         // bytes after the address, either way
};

class SmbusPinLink : public I2cPinSlave {
  public:
    // The wire to `segment`'s slaves; `owned` (may be null) is a segment of the wire's own that
    // the link keeps.
    explicit SmbusPinLink(SmbusSegment& segment, std::unique_ptr<SmbusSegment> owned = nullptr);

    SmbusSegment& Segment() { return segment_; }
    const SmbusPinCounters& Counters() const { return counters_; }

  private:
    void Started(bool inTransaction) override;
    void Stopped() override;
    bool Addressed(uint8_t address) override;
    bool Written(uint8_t byte, PinTime at) override;
    uint8_t NextRead() override;

    SmbusSegment& segment_;
    std::unique_ptr<SmbusSegment> owned_;
    SmbusDevice* device_ = nullptr;  // the slave that acknowledged this transaction's address
    SmbusPinCounters counters_;
};

}  // namespace bench
