// The files of a run: the image of an update (its checks, its reading into the image buffer and
// the mirror option) and the kind of the files named on the command line.
#pragma once

#include <cstdint>

namespace gorvi {

// False, with the line that says so, when `name` exists and is not a regular file (a folder, a
// FIFO, a device): such a file is never read as an image.
bool CheckFileKind(const char* name);
// False, with the line that says so, when a download may not replace `name`: a link, a folder,
// a FIFO, a device or a read-only file.
bool CheckDownloadTarget(const char* name);
// The file exists and fits the eflash and the size limit (`sizeLimit` 0: none); *size is its
// length.
bool CheckFlashBinFile(const char* name, uint32_t eflashSize, uint32_t sizeLimit, bool debug,
                       uint32_t* size);
// Reads `size` bytes of the file into `buffer`.
bool vReadFileSizeKBytesToBuf(const char* name, uint8_t* buffer, uint32_t size);
// /dismirror: a mirror-control byte other than 0xAA becomes 0x00 (in the buffer only).
void DisableMirror(uint8_t* buffer, uint32_t mirrorOffset);

}  // namespace gorvi
