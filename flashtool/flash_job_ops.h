// The job-side operations: the engine's, with the messages the job shows and the bootstrap
// code's rules (no chip erase, no sector erases, its first 4 KiB reserved, its checksum check).
#pragma once

#include "flashtool/flash_job.h"

JobOps JobOpsFor(const FlashEngine* engine);
// The fixed-code UPM hooks (/fix): the word at 0xF80 held at 0xAAAA from the start of an update
// until it has succeeded.
void InstallUpmHooks(JobOps* ops);
