// The flash tool's run: wait, open, engine, job, loop, and the tear-down in reverse order
// whatever happened in between.
#pragma once

#include "flashtool/flash_options.h"

// 0 when the run succeeded, 1 otherwise.
int RunFlashTool(FlashOptions* options);
