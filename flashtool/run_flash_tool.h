// The flash tool's run: wait, open, engine, job, loop, and the tear-down in reverse order
// whatever happened in between.
#pragma once

#include "flashtool/flash_options.h"

// 0 when the run succeeded, 1 otherwise. Interrupts are held from the start of the flash work;
// the caller releases them (plat::ReleaseInterrupts) once it has freed what it holds.
int RunFlashTool(FlashOptions* options);
