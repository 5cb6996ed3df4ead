// The Vux debug interface: the EC's byte-command protocol, independent of its 8051 firmware,
// through which the host reads and writes the EC's whole 24-bit address space, reads its ID and
// status bytes and halts the 8051. CVux is the carrier-independent part: the command set, the
// transaction (queue commands between Begin and End, then collect the answers), the acknowledge
// framing of the answers (0x5F while the target is not ready, 0x50 once it is, then the data),
// the opening sequence ReadId, the halt, and the slow registers of each chip family. The
// carriers (FTDI SPI and I2C, the BMC bridge) derive from it.
//
// Every operation returns non-zero for success and 0 for failure unless it says otherwise.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "debugif/small_buffer.h"

// Opcodes this system sends.
constexpr uint8_t kVuxRead = 0x30;      // A23-16 A15-8 A7-0: the byte at A, which becomes current
constexpr uint8_t kVuxReadNext = 0x33;  // the byte at the current address + 1
constexpr uint8_t kVuxWrite = 0x40;     // A23-16 A15-8 A7-0 D
constexpr uint8_t kVuxStatus = 0x3D;    // bit 7: the 8051 is halted
constexpr uint8_t kVuxId = 0x3E;
constexpr uint8_t kVuxHalt = 0xC8;
constexpr uint8_t kVuxDisable = 0xF3;
constexpr uint8_t kVuxDisabled = 0x8C;  // the answer of 0xF3

constexpr uint8_t kVuxNack = 0x5F;  // not ready yet
constexpr uint8_t kVuxAck = 0x50;

// Status bit of command 0x3D.
constexpr uint8_t kVuxStatusHalted = 0x80;

// Bytes a transaction of Read or Write covers at most.
constexpr int32_t kVuxChunk = 4096;

// Whether the target answers the command with NACKs and an ACK before its data.
bool HasAckPhase(uint8_t opcode);

// One queued command of the base transaction.
struct VuxCommand {
    SmallBuffer<uint8_t, 4> bytes;
    int32_t respLen;  // data bytes answered, acknowledge bytes not counted
    int32_t slow;     // touches a slow register: the carrier gives the target more time
};

// What a carrier that reads a whole transaction back at once knows of each command: the answer
// arrives as a field of `clocked` bytes, holding `respLen` data bytes behind an acknowledge when
// `ack` is set.
struct VuxRecord {
    int32_t ack;
    int32_t respLen;
    int32_t clocked;
};

// Inclusive address range of registers that answer slowly.
struct SlowRange {
    uint32_t lo;
    uint32_t hi;
};

class CVux {
  public:
    CVux() = default;
    CVux(const CVux&) = delete;
    CVux& operator=(const CVux&) = delete;

    // The virtual operations, in the order of the table every carrier fills.
    virtual int Enable() = 0;
    virtual int Disable() = 0;
    virtual const char* CarrierName() const = 0;
    virtual void Queue(const uint8_t* bytes, int32_t len, int32_t respLen, int32_t slow);
    // One command exchanged on its own; the base has no link and fails it.
    virtual int ExecuteOne(const uint8_t* bytes, int32_t len, uint8_t* out, int32_t respLen,
                           int32_t slow);
    // A carrier's destructor closes it while its Disable can still reach the target; what is
    // left here is the state.
    virtual ~CVux();
    // 0 when what the session changed on the target could not be put back (the interface left
    // enabled, a register left set), after a line that says so.
    virtual int Close();
    virtual int IsConnected();
    virtual int SetClock(int32_t kHz);
    // Enters the lock and empties the queue.
    virtual void Begin();
    // Runs the queue into `out` (room for the sum of the commands' respLen) and leaves the lock,
    // whatever the result.
    virtual int End(uint8_t* out, int32_t outLen);
    // Keeps the bus busy for about `us` microseconds inside the open transaction.
    virtual void Delay(uint32_t us);

    // `len` bytes from `addr` upward, one transaction per 4096.
    int Read(uint32_t addr, uint8_t* buf, int32_t len);
    int Write(uint32_t addr, const uint8_t* buf, int32_t len);
    // The commands that read `count` (at least 1) bytes from `addr` upward; their answers come
    // out of End in order.
    void QueueRead(uint32_t addr, int32_t count);
    // One write command per byte; no Begin or End.
    void QueueWrite(uint32_t addr, const uint8_t* data, int32_t len);

    // The opening sequence, the last step of a carrier's open: link, ID byte, chip ID, scratch
    // register, halted state, slow registers.
    int ReadId();
    // Halts the 8051, trying for 20 ms. It does not change the halted state: the caller does.
    int Stop();
    int BuildSlowRegRanges();

    // Answers read back as one block, a field of `clocked` bytes per record, into `out`.
    int ParseResponses(std::span<const VuxRecord> records, const uint8_t* bytes, uint8_t* out,
                       int32_t outLen);
    // The acknowledge at the head of an answer with data, and the `n` data bytes behind it; an
    // ACK too late for the field to hold them fails as no ACK.
    int ScanAckCopy(const uint8_t* field, int32_t len, uint8_t* out, int32_t n);
    // The acknowledge of an answer without data.
    int ScanAck(const uint8_t* field, int32_t len);

    uint8_t IdByte() const { return idByte_; }
    uint16_t ChipId() const { return chipId_; }
    uint16_t DelayReg() const { return delayReg_; }
    int Enabled() const { return enabled_; }
    int Opened() const { return opened_; }
    bool Halted() const { return halted_; }
    void SetHalted(bool halted) { halted_ = halted; }
    std::span<const SlowRange> SlowRanges() const { return slowRanges_; }
    // Whether a read of `addr` must be given the slow registers' time: inside one of the ranges,
    // or any address while the ranges are not built yet.
    bool IsSlow(uint32_t addr) const;

    // While set, the acknowledge messages and the unknown-chip message are not printed.
    int quiet = 0;

  protected:
    void EnterLock() { lock_.lock(); }
    void LeaveLock() { lock_.unlock(); }
    // What every Close does before a carrier lets go of its link: Disable when it is owed, and
    // the open state dropped; 0 when the owed Disable failed.
    int CloseSession();
    // Queues `count` writes of 0x00 to the scratch register.
    void QueueDelayWrites(uint32_t count);

    uint8_t idByte_ = 0xFF;
    uint16_t chipId_ = 0xFFFF;
    int enabled_ = 0;
    uint16_t delayReg_ = 0;
    bool halted_ = false;
    std::vector<SlowRange> slowRanges_;
    // BuildSlowRegRanges succeeded: slowRanges_ holds the family's ranges (none, for some).
    bool slowRangesBuilt_ = false;
    int opened_ = 0;
    std::vector<VuxCommand> queue_;

  private:
    int32_t FindAck(const uint8_t* field, int32_t len, const char* kind);
    int OpenLink();
    int Identify();
    void ReadHaltedState();
    int FailOpen();

    // Recursive, as the critical section it stands for: a transaction's owner may take it again.
    std::recursive_mutex lock_;
};

// The number of scratch-register writes that keep a bus at `clockKHz` busy for about `us`
// microseconds, each write lasting `clocksPerWrite` bus clocks; one more for the rest of a write,
// and the product kept inside 32 bits for long delays.
uint32_t DelayWriteCount(uint32_t clockKHz, uint32_t us, uint32_t clocksPerWrite);
