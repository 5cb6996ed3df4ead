/*
 * Answers each host access from the next entry of a recorded list. In and Out take one entry
 * through Take, which also brings the clock forward, then compare it with the access made and pass
 * a mismatch to Depart. Depart words the first mismatch and only counts later ones; Problems turns
 * that state and the entries left over into report lines.
 */
#include "bench/models/port_replay.h"

namespace bench {
namespace {

// An operation as the trace writes it, without its time: "out8 ff2d 10"; a read the host made
// without its value: "in8 ff2f".
std::string Describe(const PortEvent& e, bool withValue) {
    std::string line = FormatPortEvent(e);
    // The time is the first word and the value the last, so cutting at the first and last space
    // leaves the words between whole.
    line.erase(0, line.find(' ') + 1);
    if (!withValue) line.erase(line.rfind(' '));
    return line;
}

uint32_t FloatingBus(uint8_t width) {
    // Width 1 shifts by 24 and gives 0xFF, width 4 shifts by 0; a width of 0 would shift by 32,
    // which is undefined.
    return 0xFFFFFFFFu >> (32 - 8 * width);
}

}  // namespace

PortReplay::PortReplay(plat::VirtualClock& clock, std::string origin, std::vector<RecordedOp> ops)
    : clock_(clock), origin_(std::move(origin)), ops_(std::move(ops)) {}

const RecordedOp* PortReplay::Take() {
    if (next_ == ops_.size()) return nullptr;
    const RecordedOp& op = ops_[next_++];
    // Times are unsigned, so the comparison must come before the subtraction: at 1030 an entry of
    // 1042 adds 12, while at 1050 the difference would wrap.
    if (op.event.timeUs > clock_.NowUs()) clock_.AdvanceUs(op.event.timeUs - clock_.NowUs());
    return &op;
}

uint32_t PortReplay::In(uint16_t port, uint8_t width) {
    const PortEvent made{false, width, port, 0, 0};
    const RecordedOp* recorded = Take();
    const bool same = recorded && !recorded->event.write && recorded->event.width == width &&
                      recorded->event.port == port;
    if (same) return recorded->event.value;
    Depart(recorded, made);
    return FloatingBus(width);
}

void PortReplay::Out(uint16_t port, uint8_t width, uint32_t value) {
    const PortEvent made{true, width, port, value, 0};
    const RecordedOp* recorded = Take();
    const bool same = recorded && recorded->event.write && recorded->event.width == width &&
                      recorded->event.port == port && recorded->event.value == value;
    if (!same) Depart(recorded, made);
}

void PortReplay::Depart(const RecordedOp* recorded, const PortEvent& made) {
    if (first_) {
        ++further_;
        return;
    }
    const std::string host = (made.write ? "the host wrote " : "the host read ") +
                             Describe(made, made.write);
    if (!recorded) {
        first_ = "replay: past the end of " + origin_ + " (" + std::to_string(ops_.size()) +
                 " operations), " + host;
        return;
    }
    first_ = "replay: line " + std::to_string(recorded->line) + " of " + origin_ +
             ": the recording has " + Describe(recorded->event, true) + ", " + host;
}

std::vector<std::string> PortReplay::Problems() const {
    std::vector<std::string> lines;
    uint64_t further = further_;
    const bool endedEarly = next_ < ops_.size();
    if (first_) {
        lines.push_back(*first_);
        // However many entries are left, an early end after a departure adds one: with further_ at
        // 2 and five entries left, 3 is reported.
        further += endedEarly ? 1 : 0;
    } else if (endedEarly) {
        lines.push_back("replay: line " + std::to_string(ops_[next_].line) + " of " + origin_ +
                        ": the host ended before " + Describe(ops_[next_].event, true) + ", " +
                        std::to_string(ops_.size() - next_) + " operations short");
    }
    if (further) {
        lines.push_back("replay: " + std::to_string(further) +
                        " further departures from the recording");
    }
    return lines;
}

}  // namespace bench
