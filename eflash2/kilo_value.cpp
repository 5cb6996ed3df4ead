#include "eflash2/kilo_value.h"

#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr size_t kDigitsStart = 3;  // after "-lm", "-sr" or "-ps"

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Sums stay at kKiloMax + 1 once above kKiloMax, so no count of digits can wrap them.
uint32_t Saturate(uint64_t value) {
    return value > kKiloMax ? kKiloMax + 1 : static_cast<uint32_t>(value);
}

}  // namespace

KiloResult ParseKiloValue(const char* arg, uint32_t* target) {
    size_t len = plat::TextLength(arg);
    if (len < kDigitsStart + 1) return KiloResult::Bad;
    char last = arg[len - 1];
    if (last != 'k' && last != 'K') return KiloResult::Bad;
    uint32_t value = 0;
    for (size_t i = kDigitsStart; i + 1 < len; ++i) {
        if (!IsDigit(arg[i])) return KiloResult::Bad;
        value = Saturate(uint64_t{value} * 10 + static_cast<uint32_t>(arg[i] - '0'));
    }
    *target = Saturate(uint64_t{*target} + value);
    if (*target > kKiloMax) return KiloResult::TooBig;
    if (*target == 0) return KiloResult::Zero;
    return KiloResult::Good;
}

}  // namespace gorvi
