// The values of -lm, -sr and -ps: decimal digits after the three option characters and a final
// "k" or "K", as in -lm128k.
#pragma once

#include <cstdint>

namespace gorvi {

constexpr uint32_t kKiloMax = 256;

enum class KiloResult { Good, Bad, TooBig, Zero };

// Adds the value of `arg` to *target (so a repeated option adds up) and judges the sum.
KiloResult ParseKiloValue(const char* arg, uint32_t* target);

}  // namespace gorvi
