// Calendar time of the hosted machines.
#include <ctime>

#include "platform/machine.h"

namespace plat::machine {

// Breaks the current time into local calendar fields; tm counts years from 1900 and months from 0,
// hence the additions.
DateTime Now() {
    std::time_t t = std::time(nullptr);
    std::tm parts{};
#if defined(_WIN32)
    // Windows takes the result first, the reverse of localtime_r.
    localtime_s(&parts, &t);
#else
    localtime_r(&t, &parts);
#endif
    return DateTime{
        static_cast<uint16_t>(parts.tm_year + 1900), static_cast<uint8_t>(parts.tm_mon + 1),
        static_cast<uint8_t>(parts.tm_mday),         static_cast<uint8_t>(parts.tm_hour),
        static_cast<uint8_t>(parts.tm_min),          static_cast<uint8_t>(parts.tm_sec)};
}

}  // namespace plat::machine
