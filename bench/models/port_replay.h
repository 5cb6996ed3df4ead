// A board answered from a recording of a run (platform/port_recording.h, or a bench trace): it
// takes the whole port space and meets each host operation with the recording's next one, in
// order. A read gets the value recorded; a write must be the one recorded. Whatever departs from
// the recording (another direction, width, port or written value, an operation past its end, a
// run that ends before it does) is a protocol problem: the first one named with its line in the
// recording, the further ones counted, as one departure in the middle of a run sends every later
// operation out of step.
//
// Time: the recording's times are those at the end of each operation. The board's clock moves
// up to the time recorded for each operation the host makes, and never back, so that the host's
// waits and time-outs see the time they saw when the run was recorded (on real ports, to the
// millisecond its tick gave); the host's own sleeps and the bus's cost per operation move it too.
// An operation that departs is still taken as the one recorded at its place, and a read of
// another port or width than recorded reads as the floating bus (all ones).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/models/port_bus.h"
#include "platform/virtual_clock.h"

namespace bench {

struct RecordedOp {
    PortEvent event;    // the time is the recording's
    uint64_t line = 0;  // its line in the recording, from 1
};

class PortReplay : public WholeAccessDevice {
  public:
    // `origin` names the recording in problem lines.
    PortReplay(plat::VirtualClock& clock, std::string origin, std::vector<RecordedOp> ops);

    uint32_t In(uint16_t port, uint8_t width) override;
    void Out(uint16_t port, uint8_t width, uint32_t value) override;
    std::vector<std::string> Problems() const override;

    // The operations of the recording met so far.
    size_t Taken() const { return next_; }

  private:
    // The recorded operation at this place, or null past the end; the clock moved to its time.
    const RecordedOp* Take();
    void Depart(const RecordedOp* recorded, const PortEvent& made);

    plat::VirtualClock& clock_;
    std::string origin_;
    std::vector<RecordedOp> ops_;
    size_t next_ = 0;
    std::optional<std::string> first_;  // the first departure
    uint64_t further_ = 0;              // departures after it
};

}  // namespace bench
