// The MPSSE (Multi-Protocol Synchronous Serial Engine) of one FTDI channel: it takes the command
// bytes the host writes, drives the low and high pin bytes, clocks data in and out on the low
// pins at the rate the clock divisor sets, and answers the bytes the commands read.
//
// Commands (FTDI's MPSSE command set):
//   10-3F  data shifting; the opcode's bits: 0x01 data out changes on the falling edge, 0x02 bit
//          mode (else bytes), 0x04 data in sampled on the falling edge, 0x08 LSB first, 0x10 data
//          out on DO, 0x20 data in from DI. Byte mode: length-1 as two bytes (low first), then the
//          bytes out; bit mode: length-1 (0-7) as one byte, then the byte out. Bits read in bit
//          mode, MSB first, end in the low bits of the byte answered (LSB first: the high bits).
//          11 clock bytes out, falling edge, MSB first; 13 clock bits out; 22 clock bits in,
//          rising edge; 24 clock bytes in, falling edge.
//   4A-6F  TMS shifting (4A 4B 6A 6B 6E 6F): length-1, then the bits for CS.
//   80 VV DD  low pins: value, direction (1 = output);  81 read the low pins (one byte answered)
//   82 VV DD  high pins;                                 83 read the high pins
//   84 / 85   loopback DO to DI on / off
//   86 LL HH  clock divisor: SCK = base / ((1 + divisor) * 2), base 60 MHz on a hi-speed chip
//             with the divide-by-5 off, else 12 MHz
//   87        send immediate: what has been answered goes to the host now
//   88 / 89   wait for GPIOL1 high / low
//   hi-speed chips only (FT2232H, FT4232H): 8A / 8B divide-by-5 off / on (on after reset),
//   8C / 8D three-phase data clocking on / off, 8E clock bits without data, 8F clock bytes without
//   data, 94 / 95 clock until GPIOL1 high / low, 96 / 97 adaptive clocking on / off, 9C / 9D
//   clock bytes until GPIOL1 high / low.
// Any other opcode with bit 7 set (and the hi-speed ones on an FT2232C/D) is a bad command: the
// engine answers 0xFA followed by the opcode and goes on with the next byte. An opcode with bit 7
// clear is always taken as a shift, as the chip decodes its bits.
//
// Time: a command starts when the engine is done with the one before and its opcode and
// arguments have arrived over the USB; it takes kCommandTime (hi-speed) or kCommandTimeFullSpeed
// to decode, and a shift takes a half period of SCK per edge (three half periods a bit with
// three-phase clocking). A shift's data bytes are clocked out as they arrive: the clock stops
// between two bytes while the next one is still on its way, so that a command longer than the
// chip's buffer streams through it. A command split across two writes waits for the rest.
//
// Buffers: the bytes the host wrote wait in the channel's command buffer until the engine takes
// them (an opcode and its arguments when it decodes them, a data byte when it clocks it out);
// the sink is told of each byte taken (MpsseAnswerSink::Taken), so that the channel knows when
// there is room for the USB's next packet. Before the engine clocks in a byte it asks the sink
// for room for its answer: while the buffer towards the USB is full the engine stops (the clock
// stands still, no further command is taken) until Run is called again with room there.
//
// Problems(): bad commands; data clocked before any clock divisor was set, or with SCK (ADBUS0)
// not an output; adaptive clocking left on (it waits for RTCK on GPIOL3, which nothing drives);
// the waits on GPIOL1, which nothing drives (the engine does not wait); the high pin byte
// commands and loopback are carried out without a problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/pin_device.h"
#include "bench/models/problem_log.h"

namespace bench {

// No room will come until the host reads.
constexpr PinTime kNoRoom = ~PinTime{0};

// Where the engine's answers go: the channel's buffer towards the USB.
class MpsseAnswerSink {
  public:
    virtual ~MpsseAnswerSink() = default;
    virtual void Answer(uint8_t byte, PinTime at) = 0;
    // Send immediate (0x87) at `at`.
    virtual void SendImmediate(PinTime at) = 0;
    // The time from which the buffer has room for `n` more answer bytes, or kNoRoom while it is
    // full. A sink without a bound always has room.
    virtual PinTime RoomFor(size_t n) {
        (void)n;
        return 0;
    }
    // The engine took `n` bytes out of its command buffer at `at`.
    virtual void Taken(size_t n, PinTime at) {
        (void)n;
        (void)at;
    }
};

struct MpsseCounters {
    uint64_t commands = 0;
    uint64_t badCommands = 0;
    uint64_t bitsClocked = 0;
    uint64_t pinCommands = 0;  // 0x80
    uint64_t sendImmediates = 0;
};

class MpsseEngine {
  public:
    static constexpr PinTime kMasterClockPeriod = 50;             // 60 MHz
    static constexpr PinTime kDividedClockPeriod = 250;           // 12 MHz
    static constexpr PinTime kCommandTime = 200 * kPinTimePerNs;  // hi-speed chips
    static constexpr PinTime kCommandTimeFullSpeed = 1000 * kPinTimePerNs;
    static constexpr uint8_t kBadCommand = 0xFA;

    // `highSpeed`: an FT2232H/FT4232H engine (60 MHz base, the hi-speed commands).
    explicit MpsseEngine(bool highSpeed);

    // What is wired to the low pins (null: nothing; inputs read high through the pull-ups).
    void Connect(PinDevice* pins);
    // Entering MPSSE mode (or leaving it): the command being executed cut short, every pin an
    // input, the divide-by-5 on, three-phase and adaptive clocking and loopback off, no divisor
    // set, no command half taken.
    void Reset(PinTime at);

    // Takes the bytes the host wrote into the command buffer (byte i has arrived at the chip at
    // `arrivals[i]`) and runs on.
    void Take(const uint8_t* bytes, const PinTime* arrivals, size_t n, MpsseAnswerSink& sink);
    // Goes on with the commands in its buffer for as long as their bytes are there and the sink
    // has room for their answers.
    void Run(MpsseAnswerSink& sink);

    // When the engine will be done with what it has been given.
    PinTime BusyUntil() const { return free_; }

    // ---- State --------------------------------------------------------------------------------
    uint8_t LowValue() const { return lowValue_; }
    uint8_t LowDirection() const { return lowDir_; }
    uint8_t HighValue() const { return highValue_; }
    uint8_t HighDirection() const { return highDir_; }
    uint16_t Divisor() const { return divisor_; }
    bool DivideBy5() const { return divideBy5_; }
    bool ThreePhase() const { return threePhase_; }
    bool Adaptive() const { return adaptive_; }
    // The SCK half period, and the SCK rate in Hz, as the settings give them now.
    PinTime HalfPeriod() const;
    uint32_t SckHz() const;
    // Bytes in the command buffer that the engine has not taken yet.
    size_t Pending() const { return input_.size() - head_; }
    // Stopped until there is room for an answer.
    bool Stalled() const { return stalled_; }

    const MpsseCounters& Counters() const { return counters_; }
    std::vector<std::string> Problems() const { return problems_.Lines(); }

  private:
    struct Shift {
        uint8_t op;
        uint32_t bits;
        size_t header;  // bytes before the data out

        bool Out() const;
        bool In() const;
        bool Tms() const;
        bool BitMode() const;
        bool LsbFirst() const;
        static Shift Of(const uint8_t* cmd);
    };
    // A shift under way: the bits clocked so far and the bits read into the byte being built.
    struct ActiveShift {
        Shift s;
        uint32_t done = 0;
    };
    // The opcode and argument bytes of the command at `op`.
    size_t HeaderLength(uint8_t op) const;
    // Answer bytes a command that is not a shift gives.
    size_t AnswerLength(uint8_t op) const;
    // One step: a command decoded, or one unit of a shift; false when it must wait.
    bool Step(MpsseAnswerSink& sink);
    bool Decode(MpsseAnswerSink& sink);
    bool StepShift(MpsseAnswerSink& sink);
    void StartShift(const Shift& s);
    void TakeInput(size_t n, PinTime at, MpsseAnswerSink& sink);
    void ExecuteSpecial(uint8_t op, const uint8_t* args, MpsseAnswerSink& sink);
    void ClockOnly(uint64_t bits);
    bool Knows(uint8_t op) const;
    void SetLow(uint8_t value, uint8_t dir);
    void Edge(uint8_t value);
    bool SampleDi() const;
    void CheckClocking();
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    bool highSpeed_;
    PinDevice* pins_ = nullptr;
    // The command buffer: bytes from head_ on are still to be taken.
    std::vector<uint8_t> input_;
    std::vector<PinTime> arrivals_;
    size_t head_ = 0;
    bool shifting_ = false;
    ActiveShift shift_{};
    bool stalled_ = false;
    PinTime now_ = 0;   // time in the command being carried out
    PinTime free_ = 0;  // when the engine is done with what it was given
    uint8_t lowValue_ = 0;
    uint8_t lowDir_ = 0;
    uint8_t highValue_ = 0;
    uint8_t highDir_ = 0;
    uint16_t divisor_ = 0;
    bool divisorSet_ = false;
    bool divideBy5_ = true;
    bool threePhase_ = false;
    bool adaptive_ = false;
    bool loopback_ = false;
    bool adaptiveNoted_ = false;
    MpsseCounters counters_;
    ProblemLog problems_{""};
};

}  // namespace bench
