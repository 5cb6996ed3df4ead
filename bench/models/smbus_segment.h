// One SMBus segment (one of the buses 0..3 of an EC's SMBus host controllers): the slaves on it
// by address and the wire of a 100 kHz bus. A host controller (or the EC firmware driving one)
// hands the segment a whole transaction as it performs it; the segment plays it to the addressed
// slave event by event (smbus_device.h) and says how it ended and how long it took on the wire.
//
// Addresses are in their 8-bit form, the 7-bit address shifted left by one (0xC0 is the 7-bit
// 0x60), as the EC's slave-address registers and mailboxes hold them; bit 0, the R/W bit, is
// ignored when a device is attached or addressed.
//
// Timing: one SCL clock is kClockUs (10 µs at 100 kHz); every byte on the wire, the address bytes
// included, takes 9 clocks (8 bits and the acknowledge); a start, a repeated start and the stop
// take one clock each. A write byte is therefore S + 3 bytes + P = 29 clocks = 290 µs; a 32-byte
// block read S + 2 bytes + Sr + 1 + 33 bytes + P = 327 clocks. A slave's clock stretching adds
// its time. A transaction that is not over after kTimeoutUs (a slave holds the clock low) is
// ended by the host with SmbusStatus::Timeout at kTimeoutUs.
//
// Outcomes (the status codes the EC's controllers and firmware report, bits 4-0 of a status
// byte): no slave acknowledges the address: AddressNack, after the address byte; the command byte
// not acknowledged: CommandNack; a data byte (or the repeated address of a read) not
// acknowledged: DataNack; the bus still held by a slave, or another master's transaction (an EC's
// firmware and a host controller share the wire) still on it, when the transaction would start:
// Busy, after one clock; a block read whose slave gives a count of 0 or above 32: the host takes no
// data, stops, and reports UnsupportedProtocol.
//
// Faults (each for the nth transaction from now on this segment, 1 the next; any address):
//   HoldBusAt(n, holdUs)  a slave holds the clock low from the first byte after the address of
//                          transaction n: it ends Timeout, and the bus stays held until holdUs
//                          after its start (kForever: for good), so the ones started meanwhile end
//                          Busy;
//   LateAt(n, us)          the slave stretches the clock by `us` in transaction n (past
//                          kTimeoutUs, it ends Timeout);
//   NackAt(n, k)           the k-th byte the slave receives in transaction n is not acknowledged
//                          (0 the address, 1 the command, then the data bytes written, or the
//                          repeated address of a read).
// The board's fault plan (fault_plan.h, OpClass::Smbus, one operation a transaction) reaches the
// segment too: Drop loses the address (the slave sees nothing, AddressNack), Corrupt garbles the
// transaction's first data byte on the wire (the one the slave takes, or the one the host reads;
// the command of a send byte) with the mask, and StopAnswering makes a slave hold the bus from
// that transaction on, as HoldBusAt(n) does.
//
// Trace line format (ECBENCH_TRACE): the virtual time in microseconds at the end of the
// transaction on the wire, "smbus", the bus, the protocol, the address (8-bit form), the command,
// the data bytes (written, or read; a block's count is not repeated), then the status:
//
//   10290 smbus 0 write-word c0 cmd 00 2 bytes 12 34 ok
//   11630 smbus 0 read-block c0 cmd 84 4 bytes 85 4f 00 a1 ok
//   11920 smbus 2 read-byte c8 cmd 81 0 bytes addr-nack
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bench/harness/fault_plan.h"
#include "bench/models/smbus_device.h"
#include "platform/virtual_clock.h"

namespace bench {

// The protocol codes of the EC's SMBus host controllers and firmware mailboxes.
enum class SmbusProtocol : uint8_t {
    Quick = 0x02,        // the address with the R/W bit of the request's address, nothing else
    SendByte = 0x04,     // one byte (the command field) written
    ReceiveByte = 0x05,  // one byte read
    WriteByte = 0x06,
    ReadByte = 0x07,
    WriteWord = 0x08,
    ReadWord = 0x09,
    WriteBlock = 0x0A,
    ReadBlock = 0x0B,
};

// Bits 4-0 of an SMBus status byte.
enum class SmbusStatus : uint8_t {
    Ok = 0x00,
    AddressNack = 0x10,
    CommandNack = 0x12,
    DataNack = 0x13,
    Timeout = 0x18,
    UnsupportedProtocol = 0x19,
    Busy = 0x1A,
};

// A protocol's trace name ("write-word") and a status's ("ok", "addr-nack"); "?" for a value
// that is neither.
const char* SmbusProtocolName(SmbusProtocol protocol);
const char* SmbusStatusWord(SmbusStatus status);
// True for a code of SmbusProtocol.
bool IsSmbusProtocol(uint8_t code);

struct SmbusRequest {
    SmbusProtocol protocol = SmbusProtocol::Quick;
    uint8_t address = 0;  // 8-bit form; bit 0 is the R/W bit of a quick command only
    uint8_t command = 0;
    // What a write sends: 1 byte for write byte, low then high for write word, `count` bytes
    // for a block write (at most kMaxBlock).
    std::array<uint8_t, 32> data{};
    uint8_t count = 0;
};

struct SmbusOutcome {
    SmbusStatus status = SmbusStatus::Ok;
    uint64_t durationUs = 0;  // on the wire, from the start to the stop
    // What a read brought: its bytes (a block's without the count byte) and how many.
    std::array<uint8_t, 32> data{};
    uint8_t count = 0;
};

struct SmbusCounters {
    uint64_t transactions = 0;
    uint64_t wireBytes = 0;  // every byte on the wire, addresses and counts included
    uint64_t dataBytes = 0;  // data bytes written or read (the command and count not included)
    uint64_t nacks = 0;      // transactions that ended AddressNack, CommandNack or DataNack
    uint64_t timeouts = 0;
    uint64_t busy = 0;
};

struct SmbusEvent {
    uint8_t bus = 0;
    SmbusProtocol protocol = SmbusProtocol::Quick;
    uint8_t address = 0;
    uint8_t command = 0;
    std::vector<uint8_t> data;
    SmbusStatus status = SmbusStatus::Ok;
    uint64_t timeUs = 0;  // the end of the transaction
};

// The trace line of `event`, without its line end.
std::string FormatSmbusEvent(const SmbusEvent& event);

using SmbusTraceSink = std::function<void(const SmbusEvent&)>;

class SmbusSegment {
  public:
    static constexpr uint64_t kClockUs = 10;       // 100 kHz
    static constexpr uint64_t kTimeoutUs = 25000;  // the host's SMBus clock-low time-out
    static constexpr uint8_t kMaxBlock = 32;
    static constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

    SmbusSegment(plat::VirtualClock& clock, uint8_t bus) : clock_(clock), bus_(bus) {}

    uint8_t Bus() const { return bus_; }

    // Puts `device` (not owned; it must outlive its attachment) at `address`; false when another
    // device answers there already.
    bool Attach(uint8_t address, SmbusDevice* device);
    void Detach(uint8_t address);
    // Moves the device at `from` to `to` (a slave whose own address register was written); false
    // when nothing is at `from` or something else is at `to`.
    bool Move(uint8_t from, uint8_t to);
    SmbusDevice* At(uint8_t address) const;

    // Performs `request` as a host starting it now on the board's clock. The clock is not
    // advanced: the host that started it sees it over durationUs later. The slave's side effects
    // happen here.
    SmbusOutcome Perform(const SmbusRequest& request) { return Perform(request, clock_.NowUs()); }
    // The same for a transaction that began at `startUs` (not later than now): a firmware that
    // took a request a little before the host's access that lets the bench see it.
    SmbusOutcome Perform(const SmbusRequest& request, uint64_t startUs);

    // ---- Faults -------------------------------------------------------------------------------
    void HoldBusAt(uint64_t nth, uint64_t holdUs = kForever);
    void LateAt(uint64_t nth, uint64_t us);
    void NackAt(uint64_t nth, unsigned byteIndex);
    // Releases a held bus and drops the faults not yet reached.
    void ClearFaults();
    // The board's plan (may be null) and the segment's place in it.
    void SetFaultPlan(FaultPlan* plan, uint32_t where) {
        plan_ = plan;
        where_ = where;
    }
    bool Held() const { return HeldAt(clock_.NowUs()); }

    // ---- What happened ------------------------------------------------------------------------
    const SmbusCounters& Counters() const { return counters_; }
    void ResetCounters() { counters_ = {}; }
    void SetTrace(SmbusTraceSink sink) { trace_ = std::move(sink); }

  private:
    enum class FaultKind { HoldBus, Late, Nack };
    struct Fault {
        FaultKind kind;
        uint64_t transaction;  // counted from 1 since the segment was made
        uint64_t value;        // hold or late time; the NACKed byte's index
    };
    class Wire;

    bool HeldAt(uint64_t us) const { return us < heldUntilUs_; }
    bool OnTheWireAt(uint64_t us) const { return us >= wireFromUs_ && us < wireUntilUs_; }
    std::optional<FaultHit> PlannedFault();
    const Fault* FaultFor(FaultKind kind, uint64_t transaction) const;
    void Account(const SmbusRequest& request, const SmbusOutcome& outcome, uint64_t wireBytes,
                 uint64_t startUs);

    plat::VirtualClock& clock_;
    uint8_t bus_;
    std::array<SmbusDevice*, 128> devices_{};
    std::vector<Fault> faults_;
    uint64_t performed_ = 0;  // transactions begun since the segment was made
    uint64_t heldUntilUs_ = 0;
    uint64_t wireFromUs_ = 0;  // the latest transaction on the wire
    uint64_t wireUntilUs_ = 0;
    SmbusCounters counters_;
    SmbusTraceSink trace_;
    FaultPlan* plan_ = nullptr;
    uint32_t where_ = 0;
};

}  // namespace bench
