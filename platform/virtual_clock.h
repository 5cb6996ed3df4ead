// A clock that moves only when told: sleeps and stalls advance it instead of waiting, so a
// 3-second time-out or a 60-second pause costs no real time. The bench advances it further by
// the cost of every bus operation it simulates.
#pragma once

#include "platform/platform.h"

namespace plat {

class VirtualClock {
  public:
    explicit VirtualClock(uint64_t startSeconds = 1577934245)  // 2020-01-02 03:04:05
        : startSeconds_(startSeconds) {}

    uint64_t NowUs() const { return nowUs_; }
    void AdvanceUs(uint64_t us) { nowUs_ += us; }
    void AdvanceMs(uint64_t ms) { nowUs_ += ms * 1000; }

    // The ClockOps that read this clock; install with InstallClock(&clock.Ops()).
    const ClockOps& Ops() const { return ops_; }

  private:
    static uint32_t Seconds(void* ctx);
    static uint32_t TickMs(void* ctx);
    static void SleepMs(void* ctx, uint32_t ms);
    static void StallUs(void* ctx, uint32_t us);

    uint64_t startSeconds_;
    uint64_t nowUs_ = 0;
    ClockOps ops_{this, Seconds, TickMs, SleepMs, StallUs};
};

}  // namespace plat
