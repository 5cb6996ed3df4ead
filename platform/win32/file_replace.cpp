// Replacing a file on Windows: the new file is created with CREATE_NEW beside its target, which
// fails on any name that exists, links included, and MoveFileEx puts it in place, since rename()
// refuses a target that exists. A link in the target's place is replaced itself, never followed.
#define _CRT_RAND_S  // rand_s, the system's own random numbers, from msvcrt
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/hosted/stdio_file.h"

namespace plat {
namespace {

// The names Windows gives its devices in every folder, whatever extension follows.
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

// Whether the `len` characters at `a` are the upper-case name `b`, ignoring case.
bool SameNoCase(const char* a, size_t len, const char* b) {
    if (TextLength(b) != len) return false;
    for (size_t i = 0; i < len; ++i) {
        const char upper = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (upper != b[i]) return false;
    }
    return true;
}

// COM0-COM9 and LPT0-LPT9.
bool IsPortName(const char* base, size_t len) {
    return len == 4 && base[3] >= '0' && base[3] <= '9' &&
           (SameNoCase(base, 3, "COM") || SameNoCase(base, 3, "LPT"));
}

// A device: one of the reserved names in any folder (with any extension), or a path in the
// device namespace ("\\.\COM1"). Such a name is never opened to find out what it is.
bool IsDeviceName(const char* path) {
    if (path[0] == '\\' && path[1] == '\\' && path[2] == '.' && path[3] == '\\') return true;
    size_t end = TextLength(path);
    if (end && path[end - 1] == ':') --end;
    size_t leaf = 0;
    for (size_t i = 0; i < end; ++i) {
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') leaf = i + 1;
    }
    size_t len = 0;
    while (leaf + len < end && path[leaf + len] != '.')
        ++len;
    while (len && path[leaf + len - 1] == ' ')
        --len;
    const char* base = path + leaf;
    if (IsPortName(base, len)) return true;
    for (const char* name : kDeviceNames) {
        if (SameNoCase(base, len, name)) return true;
    }
    return false;
}

}  // namespace

bool FileReplace(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

File* FileCreateNew(const char* path, bool* taken) {
    *taken = false;
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    FILE* fp = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!fp && fd >= 0) _close(fd);
    if (fd < 0) CloseHandle(handle);
    File* file = WrapStream(fp);
    if (!file) DeleteFileA(path);
    return file;
}

uint32_t FreshNameNumber() {
    unsigned int number = 0;
    if (rand_s(&number) == 0) return number;
    static uint32_t calls = 0;
    return static_cast<uint32_t>(GetTickCount()) ^ (GetCurrentProcessId() << 16) ^ ++calls;
}

TargetKind GetTargetKind(const char* path) {
    if (IsDeviceName(path)) return TargetKind::NotRegular;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return TargetKind::Absent;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TargetKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TargetKind::NotRegular;
    if (attributes & FILE_ATTRIBUTE_READONLY) return TargetKind::Unwritable;
    // Opening for writing without truncating changes nothing, and says whether the file's
    // permissions and the volume let this process write it.
    HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return TargetKind::Unwritable;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? TargetKind::Writable : TargetKind::NotRegular;
}

}  // namespace plat
