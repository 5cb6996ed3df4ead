// The CC line of a USB Type-C link between two ends, a BMC bridge chip (bmc_block.h) and the
// device it talks to (vux_pd_target.h), on the board's time: each message takes its BMC time on
// the line (pd_message.h) and reaches the other end at its EOP; while anything is on the line it
// is busy for both ends. Another talker can hold it busy (Noise). A message sent `lost` is on
// the line for its time but reaches the other end garbled, so that end takes nothing from it.
//
// The line works lazily: Settle(now) lets every arrival and timer due by `now` happen, in time
// order; the ends settle it whenever the host looks at them.
//
// Trace lines (ECBENCH_TRACE), written as the line settles, from the bridge's side: the time in
// microseconds at the message's EOP, pd-out (the bridge sent it) or pd-in (it came to the
// bridge), the SOP*, the header in hex, the message type, and the data objects as 32-bit hex
// values; "lost" for a garbled one, and a transmission the bridge discarded because the line was
// busy, at the time it was asked:
//   1873 pd-out SOP' 204f Vendor_Defined 307f00ff 001eff00
//   2420 pd-in SOP' 0341 GoodCRC
//   2420 pd-in SOP' 0341 GoodCRC lost
//   4410 pd-out SOP' 204f Vendor_Defined 307f00ff 001eff00 discarded: the CC line is busy
//   4800 pd-busy until 9800
// A line can stand after USB lines of a later time: it is written when the bridge next looks.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bench/models/pd_message.h"
#include "bench/models/pin_device.h"

namespace bench {

enum class CcSide : uint8_t { Bridge, Target };

class CcEnd {
  public:
    virtual ~CcEnd() = default;
    // `message` came whole over the line; its EOP ended at `end`.
    virtual void Arrived(const PdMessage& message, PinTime end, uint8_t flaws) = 0;
};

struct PdCounters {
    uint64_t messagesOut = 0;  // Vendor_Defined (and other data messages) the bridge sent
    uint64_t messagesIn = 0;   // those the other end sent
    uint64_t goodCrcsOut = 0;  // GoodCRCs the bridge sent
    uint64_t goodCrcsIn = 0;   // GoodCRCs the other end sent
    uint64_t lost = 0;         // messages of either kind that arrived garbled
    uint64_t discarded = 0;    // transmissions the bridge did not start, the line being busy
};

using PdTraceSink = std::function<void(const std::string& line)>;

class CcLine {
  public:
    static constexpr PinTime kForever = std::numeric_limits<PinTime>::max() / 2;

    void Connect(CcSide side, CcEnd* end);
    // Puts `message` on the line from `from` at `start`; gives the time its EOP ends. `flaws`
    // are status bits the receiving PHY raises as it takes the message (a fault); `lost`: it
    // arrives garbled.
    PinTime Send(CcSide from, const PdMessage& message, PinTime start, bool lost = false,
                 uint8_t flaws = 0);
    // Another talker holds the line over [from, until).
    void Noise(PinTime from, PinTime until);
    // The bridge did not start `message` at `at`: the line was busy.
    void Discarded(const PdMessage& message, PinTime at);
    bool Busy(PinTime t) const;
    // The first time from `t` on when the line is free (kForever when it never is).
    PinTime FreeFrom(PinTime t) const;
    // `what` happens at `at` (an end's own timer: a time-out, a firmware's reaction).
    void At(PinTime at, std::function<void()> what);
    void Settle(PinTime now);

    const PdCounters& Counters() const { return counters_; }
    void ResetCounters() { counters_ = {}; }
    void SetTrace(PdTraceSink sink) { trace_ = std::move(sink); }

  private:
    struct Event {
        PinTime at;
        uint64_t seq;
        std::function<void()> what;
    };
    struct Span {
        PinTime from;
        PinTime until;
    };
    void Trace(const std::string& line) const;
    std::string Describe(CcSide from, const PdMessage& m) const;

    CcEnd* ends_[2] = {nullptr, nullptr};
    std::vector<Event> events_;  // kept in order of (at, seq)
    std::vector<Span> spans_;    // what is or will be on the line
    uint64_t seq_ = 0;
    PinTime settled_ = 0;
    bool settling_ = false;
    PdCounters counters_;
    PdTraceSink trace_;
};

}  // namespace bench
