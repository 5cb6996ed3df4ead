// One line of text formatted printf-style, for the models' records of what went wrong.
#pragma once

#include <cstdarg>
#include <string>

namespace bench {

std::string FormatLineV(const char* fmt, va_list ap);

}  // namespace bench
