// One whole append on Windows: a handle opened with FILE_APPEND_DATA alone writes each WriteFile
// at the file's end as one step, so lines of two processes never interleave. A link (a reparse
// point), a folder or a device is never written: the handle is opened on the name itself, never
// on what a link points to, and must be a plain file on a disk.
#include <windows.h>

#include "platform/platform.h"

namespace plat {
namespace {

constexpr DWORD kNotPlain =
    FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

bool PlainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & kNotPlain) == 0;
}

}  // namespace

bool AppendWhole(const char* path, const void* data, size_t len) {
    if (len > MAXDWORD) return false;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = PlainFile(file) &&
              WriteFile(file, data, static_cast<DWORD>(len), &written, nullptr) && written == len;
    ok = CloseHandle(file) && ok;
    return ok;
}

}  // namespace plat
