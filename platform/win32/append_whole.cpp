// One whole append on Windows: a handle opened with FILE_APPEND_DATA alone writes each WriteFile
// at the file's end as one step, so lines of two processes never interleave. A link (a reparse
// point), a folder or a device is never written.
#include <windows.h>

#include "platform/platform.h"

namespace plat {

bool AppendWhole(const char* path, const void* data, size_t len) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = GetFileType(file) == FILE_TYPE_DISK && len <= MAXDWORD &&
              WriteFile(file, data, static_cast<DWORD>(len), &written, nullptr) && written == len;
    ok = CloseHandle(file) && ok;
    return ok;
}

}  // namespace plat
