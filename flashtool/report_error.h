// The flash tool's error channel: every message of the job and the engines goes through
// ReportError, which `mute` silences (the fixed-code UPM hooks mute the engine while they rewrite
// the UPM sector). `silent` (/silent) quiets the front's own messages and the progress output.
#pragma once

#include "platform/platform.h"

extern bool mute;
extern bool silent;

void ReportError(const char* fmt, ...) PLAT_PRINTF(1, 2);
