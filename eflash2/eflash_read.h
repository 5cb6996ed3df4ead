// Reading the whole eflash out (/d) into the image buffer and saving it.
#pragma once

#include <cstdint>

namespace gorvi {

// The download file's name when the command line names none.
constexpr const char* kDefaultDownloadName = "QUNEC.BIN";

// Reads eflashSize bytes into `buffer`, reads them again to check them, and saves them to
// `name`. False when the two reads differ (nothing is saved then), when the file could not be
// written, or when the tool has ended.
bool ReadAll(uint8_t* buffer, const char* name);
// Writes eflashSize bytes of `buffer` to `name`, replacing the file; says why when it fails.
bool SaveToFile(const char* name, const uint8_t* buffer);

}  // namespace gorvi
