// A slave on an SMBus segment, as the wire presents the host's transactions to it: a start
// condition with the device's address and the direction, the bytes that follow, each acknowledged
// or not by the receiver, repeated starts and a stop. Every SMBus protocol a host controller
// performs (quick, send/receive byte, write/read byte and word, block write/read) is a sequence of
// these events; the segment (smbus_segment.h) turns the host's transaction into them, so a device
// sees exactly what a real slave sees and decides itself what a command byte means.
//
//   write byte   S addr+W  [ack]  cmd [ack]  data [ack]  P
//   read word    S addr+W  [ack]  cmd [ack]  Sr addr+R [ack]  lo (host acks)  hi (host nacks)  P
//   block read   S addr+W  [ack]  cmd [ack]  Sr addr+R [ack]  count, data... (last one nacked)  P
//
// A slave stretches the clock by returning a time from Stretch(): the byte it just handled ends
// that much later (a device that answers late). The segment's own faults (a device that holds the
// bus, a NACK of one byte) are the segment's, not the device's.
#pragma once

#include <cstdint>

namespace bench {

class SmbusDevice {
  public:
    virtual ~SmbusDevice() = default;

    // A start or repeated start addressed to the device; `read` is the R/W bit. False: the device
    // does not acknowledge its address (the host sees an address NACK and stops).
    virtual bool Start(bool read) = 0;
    // A byte the host sends (the command byte, then data); false: the device does not acknowledge
    // it.
    virtual bool Write(uint8_t value) = 0;
    // The device sends a byte; `last` is true when the host will not acknowledge it (it is the
    // final byte the host reads).
    virtual uint8_t Read(bool last) = 0;
    // The stop condition that ends the transaction (also after a NACK).
    virtual void Stop() = 0;

    // How long the device held the clock low after the last event, in microseconds (0: it did
    // not stretch).
    virtual uint64_t Stretch() { return 0; }
};

}  // namespace bench
