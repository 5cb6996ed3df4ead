// Clock of the Windows machine: the C library's wall clock, the system's millisecond tick and
// sleep, and the performance counter for short stalls.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <ctime>

#include "platform/machine.h"

namespace plat::machine {
namespace {

uint32_t Seconds(void*) {
    return static_cast<uint32_t>(std::time(nullptr));
}
uint32_t TickMs(void*) {
    return static_cast<uint32_t>(GetTickCount());
}
void SleepMs(void*, uint32_t ms) {
    Sleep(ms);
}

int64_t CounterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Busy-waits: Sleep's granularity (one scheduler tick, 15.6 ms by default) is far too coarse
// for the microsecond delays port protocols ask for.
void StallUs(void*, uint32_t us) {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
        Sleep((us + 999) / 1000);
        return;
    }
    // Whole seconds apart so that a long stall cannot overflow at a GHz counter rate.
    int64_t ticks = static_cast<int64_t>(us / 1000000) * frequency.QuadPart +
                    (static_cast<int64_t>(us % 1000000) * frequency.QuadPart + 999999) / 1000000;
    int64_t start = CounterNow();
    while (CounterNow() - start < ticks) {
    }
}

}  // namespace

const ClockOps kClock{nullptr, Seconds, TickMs, SleepMs, StallUs};

}  // namespace plat::machine
