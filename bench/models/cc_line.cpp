#include "bench/models/cc_line.h"

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

std::string Us(PinTime t) {
    return std::to_string(UsOfPinTime(t));
}

}  // namespace

void CcLine::Connect(CcSide side, CcEnd* end) {
    ends_[static_cast<size_t>(side)] = end;
}

void CcLine::Trace(const std::string& line) const {
    if (trace_) trace_(line);
}

std::string CcLine::Describe(CcSide from, const PdMessage& m) const {
    char head[48];
    std::snprintf(head, sizeof head, " %s %s %04x %s", from == CcSide::Bridge ? "pd-out" : "pd-in",
                  SopName(m.sop), m.header, PdTypeName(m.Type()).c_str());
    std::string text = head;
    for (uint32_t o : m.objects) {
        char word[12];
        std::snprintf(word, sizeof word, " %08x", o);
        text += word;
    }
    return text;
}

PinTime CcLine::Send(CcSide from, const PdMessage& message, PinTime start, bool lost,
                     uint8_t flaws) {
    const PinTime end = start + PdMessageTime(message.objects.size());
    spans_.push_back({start, end});
    const bool crc = message.IsGoodCrc();
    const bool out = from == CcSide::Bridge;
    uint64_t& count = crc ? (out ? counters_.goodCrcsOut : counters_.goodCrcsIn)
                          : (out ? counters_.messagesOut : counters_.messagesIn);
    ++count;
    if (lost) ++counters_.lost;
    CcEnd* to = ends_[out ? 1 : 0];
    At(end, [this, from, message, end, lost, flaws, to] {
        Trace(Us(end) + Describe(from, message) + (lost ? " lost" : ""));
        if (!lost && to) to->Arrived(message, end, flaws);
    });
    return end;
}

void CcLine::Noise(PinTime from, PinTime until) {
    spans_.push_back({from, until});
    At(from, [this, from, until] {
        Trace(Us(from) + " pd-busy until " + (until >= kForever ? "ever" : Us(until)));
    });
}

void CcLine::Discarded(const PdMessage& message, PinTime at) {
    ++counters_.discarded;
    Trace(Us(at) + Describe(CcSide::Bridge, message) + " discarded: the CC line is busy");
}

bool CcLine::Busy(PinTime t) const {
    return std::any_of(spans_.begin(), spans_.end(),
                       [t](const Span& s) { return t >= s.from && t < s.until; });
}

PinTime CcLine::FreeFrom(PinTime t) const {
    bool moved = true;
    while (moved && t < kForever) {
        moved = false;
        for (const Span& s : spans_) {
            if (t >= s.from && t < s.until) {
                t = s.until;
                moved = true;
            }
        }
    }
    return t;
}

void CcLine::At(PinTime at, std::function<void()> what) {
    Event e{at, seq_++, std::move(what)};
    auto pos =
        std::upper_bound(events_.begin(), events_.end(), e, [](const Event& a, const Event& b) {
            return a.at < b.at || (a.at == b.at && a.seq < b.seq);
        });
    events_.insert(pos, std::move(e));
}

void CcLine::Settle(PinTime now) {
    if (settling_) return;
    settling_ = true;
    while (!events_.empty() && events_.front().at <= now) {
        Event e = std::move(events_.front());
        events_.erase(events_.begin());
        settled_ = e.at;
        e.what();
    }
    settled_ = std::max(settled_, now);
    // What has left the line can no longer make it busy.
    std::erase_if(spans_, [this](const Span& s) { return s.until <= settled_; });
    settling_ = false;
}

}  // namespace bench
