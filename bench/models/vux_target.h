// The EC's Vux debug interface as the chip implements it, behind whichever bus carries it (SPI:
// vux_spi_link.h, I2C: vux_i2c_link.h): it decodes the command bytes, reads and writes the chip's
// spaces, and answers.
//
// Commands:
//   30 A2 A1 A0     read the byte at A (which becomes the current address)   handshake, 1 byte
//   33              read the byte at the current address + 1 (which becomes current)
//                                                                             handshake, 1 byte
//   40 A2 A1 A0 D   write D at A                                              nothing
//   3D              status: bit 7 set while the 8051 is halted               1 byte (not 6E0x)
//   3E              identification byte (kIdByte)                             1 byte
//   C8              halt the 8051                                             handshake (not 6E0x)
//   F3              disable the interface; answered 0x8C                      1 byte
// A command with a handshake answers 0x5F (not ready) for every byte the host clocks in before
// the answer is ready, then 0x50 (ACK), then its data; the other commands answer their data at
// once. After the answer, and for bytes asked when there is none, the line reads 0xFF. The
// target settles each answer byte at the first clock of the byte: 0x5F and 0x50 begin with the
// same four bits, so the host's first bits of a handshake byte are there before it is settled.
//
// An answer is ready kAnswerTime after the command's last bit, so that at 3 MHz SCK the host sees
// five 0x5F before the ACK, at 1 MHz two. The slow registers take longer: 0xFCB0-0xFCCF and
// 0xFD00-0xFDFF kSlowAnswerTime (about fifty 0x5F at 3 MHz) on 5D10, 7D80, 7D90, 4F70 and the
// families of the second list; 0x0400-0x05FF and 0x0800-0x08FF kSlowerAnswerTime on 4F8x, 4F9x,
// 5D2x, 7A46, 7DAx and 6E0x, which still fits the window a host measures on a plain register
// (a host reads 0x0508 to tell the families apart before it knows which one it has). C5x, 7B5x,
// 7C7x and the others have none.
//
// Spaces (24-bit addresses): 0x000000-0x00FFFF the EC's registers, SRAM and XRAM (EcChip, counted,
// with the board's EC read/write faults); 0x010080-0x0100FF the 8051's special function registers
// (reset values: ports 0xFF, SP 0x07); 0x020000-0x0200FF the 8051's internal RAM, except on 6E0x,
// where 0x020000-0x02FFFF is the XRAM again (the EC space). Nothing else is there: reads give
// 0xFF, writes are lost.
//
// Late answers: SetLateAck(n) makes every handshake answer n more 0x5F once it is ready, so that
// its 0x50 comes n bytes later than the window a host measured (SetLateAckFrom: from the kth
// command on, so that the host's measuring commands before it see the usual answer). With n as
// many as the bytes that follow the usual 0x50 in what a host clocks in for the command, the 0x50
// is the last of them and no data byte comes; with one more, none comes at all.
//
// Faults: SetNeverReady (every handshake stays 0x5F; SetNeverReadyFrom: from the nth command on),
// LoseAnswers(n) (the next n commands that answer are not answered at all: the line stays 0xFF),
// SetSilent (nothing answers: the bus links leave MISO high and do not acknowledge their I2C
// address). A StopAnswering fault of the
// board's plan on an EC read or write silences the target from then on.
//
// Problems(): an unknown opcode (3D and C8 are unknown on 6E0x); a command cut short; bytes after
// a complete command in the same frame (other than the clocks of its answer); an address no
// space holds; and, as long as it holds, bit 0 of register 0x1437 set through the interface and
// not cleared again (4F8x, 4F9x).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/harness/fault_plan.h"
#include "bench/models/ec_chip.h"
#include "bench/models/pin_device.h"
#include "bench/models/problem_log.h"

namespace bench {

struct VuxCounters {
    uint64_t commands = 0;
    uint64_t reads = 0;   // 30 and 33
    uint64_t writes = 0;  // 40
    uint64_t waits = 0;   // 5F bytes answered
    uint64_t acks = 0;    // 50 bytes answered
};

class VuxTarget {
  public:
    static constexpr uint8_t kRead = 0x30;
    static constexpr uint8_t kReadNext = 0x33;
    static constexpr uint8_t kWrite = 0x40;
    static constexpr uint8_t kStatus = 0x3D;
    static constexpr uint8_t kId = 0x3E;
    static constexpr uint8_t kHalt = 0xC8;
    static constexpr uint8_t kDisable = 0xF3;
    static constexpr uint8_t kWait = 0x5F;
    static constexpr uint8_t kAck = 0x50;
    static constexpr uint8_t kDisabled = 0x8C;
    static constexpr uint8_t kIdle = 0xFF;
    static constexpr uint8_t kIdByte = 0x5A;
    static constexpr uint8_t kHaltedBit = 0x80;
    static constexpr PinTime kAnswerTime = 12 * kPinTimePerUs;
    static constexpr PinTime kSlowerAnswerTime = 16 * kPinTimePerUs;
    static constexpr PinTime kSlowAnswerTime = 145 * kPinTimePerUs;
    static constexpr uint16_t kReg1437 = 0x1437;

    // `faults` (may be null) is the board's plan, for the EC reads and writes.
    VuxTarget(EcChip& chip, FaultPlan* faults);

    // ---- What the bus link hands over ---------------------------------------------------------
    // A command byte whose last bit the target took at `at`.
    void Receive(uint8_t byte, PinTime at);
    // No more bytes of this command will come (SPI: chip select high; I2C: a start or stop).
    void EndCommand();
    // The host is done with the answer (SPI: chip select high; I2C: stop).
    void DropAnswer();
    // The byte the next Send would give, as far as its first bits go.
    uint8_t Preview() const;
    // The next answer byte, settled at `at`.
    uint8_t Send(PinTime at);
    // A command is complete and no EndCommand has come yet.
    bool CommandDone() const { return done_; }
    // An answer is there (or on its way) for the host to clock in.
    bool HasAnswer() const { return answer_.length > 0 || answer_.handshake; }
    // The interface answers nothing (SetSilent, or a StopAnswering fault).
    bool Silent() const { return silent_; }
    // Every handshake stays 0x5F (SetNeverReady, or SetNeverReadyFrom once reached).
    bool NeverReady() const { return neverReady_; }
    // A disable (F3) came; the SPI link sleeps after it.
    bool TakeDisabled();
    // When the last complete command was taken: the time of the EC accesses it made, for the
    // registers of the chip that work on time (a bridge chip's BMC block, bmc_block.h).
    PinTime CommandTime() const { return commandAt_; }
    // A carrier that waits for the whole answer before it sends it on (USB-PD, vux_pd_target.h):
    // when the handshake's 0x50 can first come, and the answer as it comes from then on: the
    // late 0x5F, the 0x50 and the data (at once for a command without handshake). Empty when no
    // 0x50 comes within `most` bytes (SetNeverReady) or there is no answer.
    PinTime AnswerReadyAt() const { return answer_.readyAt; }
    std::vector<uint8_t> TakeWholeAnswer(size_t most);
    // How many bytes a command of opcode `op` has, opcode included; 0 for an unknown one.
    uint8_t CommandLength(uint8_t op) const;

    // ---- Faults and settings ------------------------------------------------------------------
    void SetNeverReady(bool never) { neverReady_ = never; }
    // Every handshake stays 0x5F from the `nth` command on (counted from the target's first).
    void SetNeverReadyFrom(uint64_t nth) { neverReadyFrom_ = nth; }
    // Every handshake from the `fromCommand`th command on (counted from the target's first) comes
    // `bytes` late; 0 bytes: on time.
    void SetLateAck(uint32_t bytes, uint64_t fromCommand = 1) {
        lateBytes_ = bytes;
        lateFrom_ = fromCommand;
    }
    uint32_t LateAckBytes() const { return lateBytes_; }
    uint64_t LateAckFrom() const { return lateFrom_; }
    void LoseAnswers(uint32_t n) { lose_ = n; }
    void SetSilent(bool silent) { silent_ = silent; }
    void SetAnswerTimes(PinTime normal, PinTime slower, PinTime slow);

    // ---- State --------------------------------------------------------------------------------
    EcChip& Chip() { return chip_; }
    bool Halted() const { return halted_; }
    uint32_t CurrentAddress() const { return current_; }
    // How long the answer of a read of `addr` takes; a slow register's is longer than kAnswerTime.
    PinTime AnswerTime(uint32_t addr) const;
    bool IsSlow(uint32_t addr) const { return AnswerTime(addr) > answerTime_; }
    uint8_t Sfr(uint8_t addr) const { return sfr_[addr & 0x7F]; }
    uint8_t Iram(uint8_t addr) const { return iram_[addr]; }
    const VuxCounters& Counters() const { return counters_; }
    std::vector<std::string> Problems() const;

  private:
    struct Answer {
        bool handshake = false;  // 5F..50 first
        bool acked = false;      // the 50 has been sent
        PinTime readyAt = 0;
        uint8_t data = 0;
        uint8_t length = 0;  // data bytes
        uint8_t sent = 0;
        uint32_t late = 0;  // further 0x5F owed once ready
    };
    void Execute(PinTime at);
    void Respond(bool handshake, uint8_t data, uint8_t length, PinTime readyAt);
    uint8_t ReadSpace(uint32_t addr);
    void WriteSpace(uint32_t addr, uint8_t value);
    bool EcFault(OpClass op, uint16_t addr, uint8_t& value);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    EcChip& chip_;
    FaultPlan* faults_;
    bool xramHigh_;  // 6E0x: the XRAM at 0x020000
    bool hasHalt_;   // 3D and C8 known
    std::vector<uint8_t> command_;
    bool done_ = false;
    bool unknown_ = false;  // the command's opcode is none the interface knows
    Answer answer_;
    uint32_t current_ = 0;
    PinTime commandAt_ = 0;
    bool halted_ = false;
    bool disabled_ = false;
    bool set1437_ = false;
    std::array<uint8_t, 128> sfr_{};
    std::array<uint8_t, 256> iram_{};
    PinTime answerTime_ = kAnswerTime;
    PinTime slowerAnswerTime_ = kSlowerAnswerTime;
    PinTime slowAnswerTime_ = kSlowAnswerTime;
    bool neverReady_ = false;
    uint64_t neverReadyFrom_ = 0;
    uint32_t lose_ = 0;
    uint32_t lateBytes_ = 0;
    uint64_t lateFrom_ = 1;
    bool silent_ = false;
    VuxCounters counters_;
    std::string lead_;
    ProblemLog problems_;
};

}  // namespace bench
