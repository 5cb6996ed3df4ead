// Clock of the UEFI machine. Whole seconds and the calendar come from the runtime clock, waits
// from the boot services' Stall. The firmware clock counts whole seconds only, so the
// millisecond tick is the processor's time-stamp counter, measured once against Stall.
#include "platform/machine.h"
#include "platform/uefi/efi.h"

namespace plat::machine {
namespace {

efi::Time ReadTime() {
    efi::Time t{};
    efi::system->RuntimeServices->GetTime(&t, nullptr);
    return t;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
uint32_t DaysSinceEpoch(uint32_t year, uint32_t month, uint32_t day) {
    if (month <= 2) --year;
    uint32_t era = year / 400;
    uint32_t yearOfEra = year - era * 400;
    uint32_t shifted = month > 2 ? month - 3 : month + 9;
    uint32_t dayOfYear = (153 * shifted + 2) / 5 + day - 1;
    uint32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

uint32_t Seconds(void*) {
    efi::Time t = ReadTime();
    if (t.Year < 1970 || t.Month < 1 || t.Month > 12 || t.Day < 1) return 0;
    uint32_t days = DaysSinceEpoch(t.Year, t.Month, t.Day);
    return days * 86400u + t.Hour * 3600u + t.Minute * 60u + t.Second;
}

uint64_t ReadTsc() {
    uint32_t lo = 0;
    uint32_t hi = 0;
    asm volatile("rdtsc" : "=a"(lo), "=d"(hi));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

struct TscScale {
    uint64_t base = 0;
    uint64_t perMs = 0;
};

const TscScale& Scale() {
    static TscScale scale;
    if (scale.perMs) return scale;
    constexpr uint32_t kMeasureMs = 10;
    uint64_t start = ReadTsc();
    efi::Boot()->Stall(kMeasureMs * 1000);
    uint64_t perMs = (ReadTsc() - start) / kMeasureMs;
    scale.base = start;
    scale.perMs = perMs ? perMs : 1;
    return scale;
}

uint32_t TickMs(void*) {
    const TscScale& s = Scale();
    return static_cast<uint32_t>((ReadTsc() - s.base) / s.perMs);
}

void StallUs(void*, uint32_t us) {
    efi::Boot()->Stall(us);
}

void SleepMs(void*, uint32_t ms) {
    // In pieces of a second, so that the microsecond count cannot overflow a 32-bit UINTN.
    for (; ms >= 1000; ms -= 1000)
        efi::Boot()->Stall(1000000);
    if (ms) efi::Boot()->Stall(ms * 1000u);
}

}  // namespace

const ClockOps kClock{nullptr, Seconds, TickMs, SleepMs, StallUs};

DateTime Now() {
    efi::Time t = ReadTime();
    return DateTime{t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second};
}

}  // namespace plat::machine
