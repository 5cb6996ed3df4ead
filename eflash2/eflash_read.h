// Reading the whole eflash out (/d) into the image buffer and saving it.
#pragma once

#include <cstdint>

#include "eflash2/check.h"
#include "eflash2/eflash_job.h"

namespace gorvi {

// The download file's name when the command line names none.
constexpr const char* kDefaultDownloadName = "QUNEC.BIN";

// Reads eflashSize bytes into `buffer`, reads them again to check them, and saves them to
// `name`. Fail when the two reads differ (nothing is saved then) or the file could not be saved.
Check ReadAll(const EflashJob& job, uint8_t* buffer, const char* name);
// Writes `size` bytes of `buffer` to a new file beside `name` and puts it in the place of `name`
// only once it is whole, so that a failed save leaves the old file as it was; says why it fails.
bool SaveToFile(const char* name, const uint8_t* buffer, uint32_t size);

}  // namespace gorvi
