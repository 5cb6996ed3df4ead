// One line of text formatted printf-style, for the models' records of what went wrong.
#pragma once

#include <cstdarg>
#include <string>

// printf-style checking of a model's problem-line formats, with the C99 conversions (%zu) the
// bench's own formatting takes on every host.
#if defined(__MINGW32__)
#define BENCH_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define BENCH_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace bench {

std::string FormatLineV(const char* fmt, va_list ap);

}  // namespace bench
