#include "flashtool/report_error.h"

#include <cstdarg>

bool mute = false;
bool silent = false;

void ReportError(const char* fmt, ...) {
    if (mute) return;
    va_list ap;
    va_start(ap, fmt);
    plat::VPrintf(fmt, ap);
    va_end(ap);
}
