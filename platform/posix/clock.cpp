// Clock of the Linux machine.
#include <time.h>

#include "platform/machine.h"

namespace plat::machine {
namespace {

// Ticks and stalls use the monotonic clock, so setting the system's time does not disturb them;
// only Seconds reads the wall clock.
uint64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint32_t Seconds(void*) {
    return static_cast<uint32_t>(time(nullptr));
}
uint32_t TickMs(void*) {
    // The cast wraps the tick after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(MonotonicUs() / 1000);
}

void SleepMs(void*, uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal cuts nanosleep short and leaves the remaining time in ts, so the loop sleeps just
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void StallUs(void*, uint32_t us) {
    uint64_t end = MonotonicUs() + us;
    while (MonotonicUs() < end) {
    }
}

}  // namespace

const ClockOps kClock{nullptr, Seconds, TickMs, SleepMs, StallUs};

}  // namespace plat::machine
