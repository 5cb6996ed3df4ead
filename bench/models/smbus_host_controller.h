// An SMBus host controller of a first-vendor EC, as the host sees it in the EC's register space.
// Two designs share one behaviour and differ in where their fields sit, how large their data
// window is and what connects them to a segment:
//
//   field                       SMB                     FSMB
//   bases (buses 0/1, 2/3)      0xFF90, 0xFFD0          0x1600, 0x1700
//   set-up registers            +3 +4 +5 +6             +0x10 +0x13 +0x14 +0x15 (+0x16)
//   protocol (a write starts)   +8                      +0x18
//   status: bit 7 done,         +9                      +0x19
//           bits 4-0 the code
//   slave address (8-bit form)  +0x0A                   +0x1A
//   command                     +0x0B                   +0x1B
//   data window                 +0x0C..+0x13 (8 bytes)  +0x1C..+0x3B (32 bytes)
//   byte count                  +0x2C                   +0x3C (0 stands for 32)
//
// Connection to the wire. SMB: the controller works only with bits 7-6 of +3 set; bits 1-0 of +3
// pick the bus of its pair (01 the even bus, 10 the odd one). FSMB: the controller works only
// with bit 0 of +0x10 set; it drives the bus of its pair whose pins the pin set-up of the chip
// routes to it (fsmb_pins.h). A working controller whose pins reach no bus sees no acknowledge
// (the lines float high): the address is not acknowledged. A controller that does not work does
// nothing when its protocol is written: the done bit never comes.
//
// A write of a protocol code starts the transaction at once: the controller takes the address,
// command, count and, for a write, the window's bytes, and puts it on the segment; the status
// reads 0x00 until the transaction is over on the wire, then 0x80 with the code, and a read's
// bytes are in the window (a block's count in the count register). A block of a count the window
// cannot hold (0, or above 8 on SMB) ends at once with UnsupportedProtocol, nothing on the wire;
// a block read whose slave sends more than the window keeps the window's worth. Writing 0 to the
// protocol register starts nothing; any other code that is no protocol ends UnsupportedProtocol.
//
// Problems(): a protocol written while a transaction is busy (ignored), the status or window
// written, or the window read, while one is busy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "bench/models/problem_log.h"
#include "bench/models/smbus_segment.h"
#include "platform/virtual_clock.h"

namespace bench {

class EcSmbus;

struct SmbusControllerLayout {
    const char* name;  // "smb", "fsmb"
    uint16_t protocol, status, address, command, data, count;  // offsets from the base
    uint8_t window;
    // The bus of the pair (0 or 1 for the pair's even or odd bus) the controller drives; -1 for
    // none; -2 when the controller does not work.
    int (*route)(const EcChip& chip, uint16_t base, uint8_t pair);
};

class SmbusHostController : public RegisterDevice {
  public:
    static constexpr uint8_t kDone = 0x80;
    static constexpr int kNoBus = -1;
    static constexpr int kOff = -2;

    static const SmbusControllerLayout kSmb;
    static const SmbusControllerLayout kFsmb;

    // The controller at `base` serving the buses 2 * pair and 2 * pair + 1 of `buses`.
    SmbusHostController(plat::VirtualClock& clock, EcChip& chip, EcSmbus& buses,
                        const SmbusControllerLayout& layout, uint16_t base, uint8_t pair);

    void Attach();

    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override { return problems_.Lines(); }

    uint16_t Base() const { return base_; }
    bool Busy() const { return pending_; }
    uint64_t Transactions() const { return transactions_; }

  private:
    uint16_t At(uint16_t offset) const { return uint16_t(base_ + offset); }
    void Settle();
    void Start(uint8_t protocol);
    void Finish(SmbusStatus status, uint64_t afterUs);
    SmbusRequest Request(uint8_t protocol) const;
    bool InWindow(uint16_t addr) const;
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    EcChip& chip_;
    EcSmbus& buses_;
    const SmbusControllerLayout& layout_;
    uint16_t base_;
    uint8_t pair_;
    bool pending_ = false;
    uint64_t doneAtUs_ = 0;
    SmbusOutcome outcome_;
    bool read_ = false;
    uint64_t transactions_ = 0;
    ProblemLog problems_;
};

}  // namespace bench
