#include "bench/models/text_line.h"

#include <cstdio>

namespace bench {

std::string FormatLineV(const char* fmt, va_list ap) {
    char line[160];
    std::vsnprintf(line, sizeof line, fmt, ap);
    return line;
}

}  // namespace bench
