#include "bench/models/mpsse_engine.h"

#include <algorithm>
#include <cstdarg>
#include <iterator>

namespace bench {
namespace {

// Opcode bits of the data-shifting commands.
constexpr uint8_t kOutOnFalling = 0x01;
constexpr uint8_t kBitMode = 0x02;
constexpr uint8_t kInOnFalling = 0x04;
constexpr uint8_t kLsbFirst = 0x08;
constexpr uint8_t kDataOut = 0x10;
constexpr uint8_t kDataIn = 0x20;
constexpr uint8_t kTms = 0x40;
constexpr uint8_t kSpecial = 0x80;

// The commands with bit 7 set that the engine knows, with the bytes that follow the opcode.
struct SpecialCommand {
    uint8_t op;
    uint8_t args;
    bool highSpeedOnly;
};

constexpr SpecialCommand kSpecials[] = {
    {0x80, 2, false}, {0x81, 0, false}, {0x82, 2, false}, {0x83, 0, false}, {0x84, 0, false},
    {0x85, 0, false}, {0x86, 2, false}, {0x87, 0, false}, {0x88, 0, false}, {0x89, 0, false},
    {0x8A, 0, true},  {0x8B, 0, true},  {0x8C, 0, true},  {0x8D, 0, true},  {0x8E, 1, true},
    {0x8F, 2, true},  {0x94, 0, true},  {0x95, 0, true},  {0x96, 0, true},  {0x97, 0, true},
    {0x9C, 2, true},  {0x9D, 2, true},
};

const SpecialCommand* FindSpecial(uint8_t op) {
    for (const auto& c : kSpecials) {
        if (c.op == op) return &c;
    }
    return nullptr;
}

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

// One data-shifting command as its opcode and length bytes describe it.
bool MpsseEngine::Shift::Out() const {
    return (op & (kDataOut | kTms)) != 0;
}
bool MpsseEngine::Shift::In() const {
    return (op & kDataIn) != 0;
}
bool MpsseEngine::Shift::Tms() const {
    return (op & kTms) != 0;
}
bool MpsseEngine::Shift::BitMode() const {
    return Tms() || (op & kBitMode) != 0;
}
// TMS data is always sent LSB first.
bool MpsseEngine::Shift::LsbFirst() const {
    return Tms() || (op & kLsbFirst) != 0;
}

MpsseEngine::Shift MpsseEngine::Shift::Of(const uint8_t* cmd) {
    Shift s{cmd[0], 0, 0};
    if (s.BitMode()) {
        s.bits = (cmd[1] & 0x07u) + 1;
        s.header = 2;
    } else {
        s.bits = (uint32_t{Word(cmd + 1)} + 1) * 8;
        s.header = 3;
    }
    return s;
}

MpsseEngine::MpsseEngine(bool highSpeed) : highSpeed_(highSpeed) {}

void MpsseEngine::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

void MpsseEngine::Connect(PinDevice* pins) {
    pins_ = pins;
    if (pins_) pins_->Drive(lowValue_, lowDir_, free_);
}

void MpsseEngine::Reset(PinTime at) {
    input_.clear();
    arrivals_.clear();
    head_ = 0;
    shifting_ = false;
    stalled_ = false;
    // Work scheduled beyond `at` is cut short.
    free_ = at;
    now_ = at;
    divisor_ = 0;
    divisorSet_ = false;
    divideBy5_ = true;
    threePhase_ = false;
    adaptive_ = false;
    loopback_ = false;
    adaptiveNoted_ = false;
    highDir_ = 0;
    SetLow(lowValue_, 0);
}

PinTime MpsseEngine::HalfPeriod() const {
    const PinTime base = highSpeed_ && !divideBy5_ ? kMasterClockPeriod : kDividedClockPeriod;
    return (PinTime{divisor_} + 1) * base;
}

uint32_t MpsseEngine::SckHz() const {
    return static_cast<uint32_t>(kPinTimePerUs * 1000000 / (2 * HalfPeriod()));
}

bool MpsseEngine::Knows(uint8_t op) const {
    const SpecialCommand* c = FindSpecial(op);
    return c && (highSpeed_ || !c->highSpeedOnly);
}

size_t MpsseEngine::HeaderLength(uint8_t op) const {
    if (op & kSpecial) return Knows(op) ? 1 + FindSpecial(op)->args : 1;
    return (op & (kTms | kBitMode)) ? 2 : 3;
}

size_t MpsseEngine::AnswerLength(uint8_t op) const {
    if (!Knows(op)) return 2;  // FA and the opcode
    return op == 0x81 || op == 0x83 ? 1 : 0;
}

void MpsseEngine::Take(const uint8_t* bytes, const PinTime* arrivals, size_t n,
                       MpsseAnswerSink& sink) {
    // What was taken long ago goes, so that the buffer does not grow with the run.
    if (head_ > 4096 && head_ * 2 > input_.size()) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(head_));
        arrivals_.erase(arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    input_.insert(input_.end(), bytes, bytes + n);
    arrivals_.insert(arrivals_.end(), arrivals, arrivals + n);
    Run(sink);
}

void MpsseEngine::Run(MpsseAnswerSink& sink) {
    while (Step(sink)) {
    }
}

bool MpsseEngine::Step(MpsseAnswerSink& sink) {
    return shifting_ ? StepShift(sink) : Decode(sink);
}

void MpsseEngine::TakeInput(size_t n, PinTime at, MpsseAnswerSink& sink) {
    head_ += n;
    sink.Taken(n, at);
}

// Decodes the next command once its opcode and arguments are in, and carries out all but a
// shift, which goes on a unit at a time.
bool MpsseEngine::Decode(MpsseAnswerSink& sink) {
    if (Pending() == 0) return false;
    const uint8_t op = input_[head_];
    const size_t header = HeaderLength(op);
    if (Pending() < header) return false;
    const bool shift = (op & kSpecial) == 0;
    PinTime start = std::max(free_, arrivals_[head_ + header - 1]);
    if (!shift && AnswerLength(op) > 0) {
        const PinTime room = sink.RoomFor(AnswerLength(op));
        stalled_ = room == kNoRoom;
        if (stalled_) return false;
        start = std::max(start, room);
    }
    ++counters_.commands;
    now_ = start + (highSpeed_ ? kCommandTime : kCommandTimeFullSpeed);
    uint8_t cmd[3] = {};
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(head_), header, cmd);
    TakeInput(header, start, sink);
    if (shift) {
        StartShift(Shift::Of(cmd));
    } else if (!Knows(op)) {
        ++counters_.badCommands;
        Problem("bad command %02X: answered FA %02X", op, op);
        sink.Answer(kBadCommand, now_);
        sink.Answer(op, now_);
    } else {
        ExecuteSpecial(op, cmd + 1, sink);
    }
    free_ = now_;
    return true;
}

void MpsseEngine::StartShift(const Shift& s) {
    CheckClocking();
    if (s.Out() && (lowDir_ & (s.Tms() ? kPinCs : kPinDo)) == 0)
        Problem("data clocked out with %s not an output",
                s.Tms() ? "TMS/CS (ADBUS3)" : "DO (ADBUS1)");
    if ((s.op & (kDataOut | kDataIn | kTms)) == 0)
        Problem("shift command %02X moves no data", s.op);
    shift_ = {s, 0};
    shifting_ = true;
}

// One unit of the shift under way: a byte (all of its bits in bit mode), once its data byte has
// arrived and there is room for what it reads.
bool MpsseEngine::StepShift(MpsseAnswerSink& sink) {
    const Shift& s = shift_.s;
    if (s.Out() && Pending() == 0) return false;
    if (s.In()) {
        const PinTime room = sink.RoomFor(1);
        stalled_ = room == kNoRoom;
        if (stalled_) return false;
        now_ = std::max(now_, room);
    }
    uint8_t out = 0;
    if (s.Out()) {
        now_ = std::max(now_, arrivals_[head_]);
        out = input_[head_];
        TakeInput(1, now_, sink);
    }
    const uint8_t outPin = s.Tms() ? kPinCs : kPinDo;
    const bool idleHigh = (lowValue_ & kPinSck) != 0;
    const bool outAtLead = ((s.op & kOutOnFalling) != 0) == idleHigh;
    const bool inAtLead = ((s.op & kInOnFalling) != 0) == idleHigh;
    const PinTime half = HalfPeriod();
    // During a TMS shift DO holds bit 7 of the data byte.
    if (s.Tms()) Edge(static_cast<uint8_t>((lowValue_ & ~kPinDo) | ((out & 0x80) ? kPinDo : 0)));
    const uint32_t bits = s.BitMode() ? s.bits : 8;
    uint8_t in = 0;
    for (uint32_t b = 0; b < bits; ++b) {
        const uint32_t bitInByte = s.LsbFirst() ? b : 7 - b;
        const bool outBit = s.Out() && ((out >> bitInByte) & 1);
        auto withOut = [&](uint8_t v) {
            return static_cast<uint8_t>(outBit ? v | outPin : v & ~outPin);
        };
        if (s.Out() && !outAtLead) Edge(withOut(lowValue_));
        bool sampled = false;
        now_ += half;
        if (s.In() && inAtLead) sampled = SampleDi();
        uint8_t lead = static_cast<uint8_t>(lowValue_ ^ kPinSck);
        Edge(s.Out() && outAtLead ? withOut(lead) : lead);
        now_ += half;
        if (s.In() && !inAtLead) sampled = SampleDi();
        Edge(static_cast<uint8_t>(lowValue_ ^ kPinSck));
        if (threePhase_) now_ += half;
        ++counters_.bitsClocked;
        in = s.LsbFirst() ? static_cast<uint8_t>(in >> 1 | (sampled ? 0x80 : 0))
                          : static_cast<uint8_t>(in << 1 | (sampled ? 1 : 0));
    }
    if (s.In()) sink.Answer(in, now_);
    shift_.done += bits;
    if (shift_.done >= s.bits) shifting_ = false;
    free_ = now_;
    return true;
}

void MpsseEngine::SetLow(uint8_t value, uint8_t dir) {
    lowValue_ = value;
    lowDir_ = dir;
    if (pins_) pins_->Drive(lowValue_, lowDir_, now_);
}

void MpsseEngine::Edge(uint8_t value) {
    if (value == lowValue_) return;
    lowValue_ = value;
    if (pins_) pins_->Drive(lowValue_, lowDir_, now_);
}

bool MpsseEngine::SampleDi() const {
    if (loopback_) return (lowValue_ & kPinDo) != 0;
    if (pins_) return (pins_->Levels() & kPinDi) != 0;
    return (lowDir_ & kPinDi) == 0 || (lowValue_ & kPinDi) != 0;
}

void MpsseEngine::CheckClocking() {
    if (!divisorSet_) {
        Problem("data clocked before the clock divisor was set (86)");
        divisorSet_ = true;  // said once
    }
    if (adaptive_ && !adaptiveNoted_) {
        Problem(
            "adaptive clocking is on: the clock waits for RTCK on GPIOL3, which nothing "
            "drives");
        adaptiveNoted_ = true;
    }
    if ((lowDir_ & kPinSck) == 0) Problem("data clocked with SCK (ADBUS0) not an output");
}

void MpsseEngine::ClockOnly(uint64_t bits) {
    CheckClocking();
    const PinTime half = HalfPeriod();
    for (uint64_t b = 0; b < bits; ++b) {
        now_ += half;
        Edge(static_cast<uint8_t>(lowValue_ ^ kPinSck));
        now_ += half;
        Edge(static_cast<uint8_t>(lowValue_ ^ kPinSck));
        if (threePhase_) now_ += half;
        ++counters_.bitsClocked;
    }
}

void MpsseEngine::ExecuteSpecial(uint8_t op, const uint8_t* args, MpsseAnswerSink& sink) {
    switch (op) {
        case 0x80:
            ++counters_.pinCommands;
            return SetLow(args[0], args[1]);
        case 0x81: {
            uint8_t levels =
                pins_ ? pins_->Levels() : static_cast<uint8_t>((lowValue_ & lowDir_) | ~lowDir_);
            return sink.Answer(levels, now_);
        }
        case 0x82:
            highValue_ = args[0];
            highDir_ = args[1];
            return;
        case 0x83:
            return sink.Answer(static_cast<uint8_t>((highValue_ & highDir_) | ~highDir_), now_);
        case 0x84:
        case 0x85:
            loopback_ = op == 0x84;
            return;
        case 0x86:
            divisor_ = Word(args);
            divisorSet_ = true;
            return;
        case 0x87:
            ++counters_.sendImmediates;
            return sink.SendImmediate(now_);
        case 0x8A:
        case 0x8B:
            divideBy5_ = op == 0x8B;
            return;
        case 0x8C:
        case 0x8D:
            threePhase_ = op == 0x8C;
            return;
        case 0x8E:
            return ClockOnly(uint64_t{args[0] & 0x07u} + 1);
        case 0x8F:
            return ClockOnly((uint64_t{Word(args)} + 1) * 8);
        case 0x96:
        case 0x97:
            adaptive_ = op == 0x96;
            if (!adaptive_) adaptiveNoted_ = false;
            return;
        default:  // 88 89 94 95 9C 9D
            Problem("command %02X waits on GPIOL1, which nothing drives: not waited for", op);
            return;
    }
}

}  // namespace bench
