// A host SMBus adapter: the SMBus controller of the host's chipset (or any SMBus or I2C
// controller the host's operating system lists), as the host's drivers reach it, one whole
// transaction at a time. It drives one segment (smbus_segment.h): a wire of its own with the EC's
// SMBus device on it, or the wire the device shares with one of the EC's own buses (4F8x and 4F9x
// put their device on the pins of bus 2). The machine's interfaces over it are the bench's
// (i2c_dev_nodes.h: Linux's /dev/i2c-N; spb_driver_device.h: the SPB driver's device on Windows).
//
// What it can do: every SMBus controller does quick, byte, byte-data and word-data transactions;
// block transfers only one that has them (`blockTransfers`), and the others refuse a block
// transaction before anything goes on the wire.
//
// Time: a transaction costs its time on the wire plus kTransactionUs of the controller's own
// (set-up, start, the completion interrupt), and the clock advances by both before the host
// learns how it ended.
#pragma once

#include <cstdint>

#include "bench/models/smbus_segment.h"
#include "platform/virtual_clock.h"

namespace bench {

struct HostSmbusSetup {
    int number = 0;              // the adapter's number (Linux's /dev/i2c-N)
    bool blockTransfers = true;  // block read and block write
    bool nodeAccessible = true;  // false: only root may open its device node
};

class HostSmbusAdapter {
  public:
    static constexpr uint64_t kTransactionUs = 20;

    HostSmbusAdapter(plat::VirtualClock& clock, const HostSmbusSetup& setup, SmbusSegment& wire)
        : clock_(clock), setup_(setup), wire_(wire) {}

    int Number() const { return setup_.number; }
    bool BlockTransfers() const { return setup_.blockTransfers; }
    bool NodeAccessible() const { return setup_.nodeAccessible; }
    SmbusSegment& Wire() { return wire_; }

    // Performs `request` now; the clock has advanced past its end when it returns. A block
    // transaction on a controller without them is refused as UnsupportedProtocol, nothing sent.
    SmbusOutcome Perform(const SmbusRequest& request);

    uint64_t Transactions() const { return transactions_; }

  private:
    plat::VirtualClock& clock_;
    HostSmbusSetup setup_;
    SmbusSegment& wire_;
    uint64_t transactions_ = 0;
};

}  // namespace bench
