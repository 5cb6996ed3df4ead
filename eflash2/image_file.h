// The image file of an update: its checks, its reading into the image buffer and the mirror
// option.
#pragma once

#include <cstdint>

namespace gorvi {

// The file exists and fits the eflash and the size limit; *size is its length.
bool CheckFlashBinFile(const char* name, uint32_t* size);
// Reads `size` bytes of the file into `buffer`.
bool vReadFileSizeKBytesToBuf(const char* name, uint8_t* buffer, uint32_t size);
// /dismirror: a mirror-control byte other than 0xAA becomes 0x00 (in the buffer only).
void DisableMirror(uint8_t* buffer);

}  // namespace gorvi
