#include "hostio/myio_loader.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostio/myio_image.h"

MyioEntries myioEntries{};
HMODULE myioModule = nullptr;

namespace {

constexpr size_t kTextCap = 260;
constexpr char kDllName[] = "Myio.dll";
// Random names taken by something else are skipped; this many in a row means the temporary
// folder is not usable, not bad luck.
constexpr int kFolderTries = 64;

char myioFolder[kTextCap + 1] = "";

// Binding order; the offsets are those of the members of MyioEntries.
struct Entry {
    const char* name;
    size_t offset;
};
#define MYIO_ENTRY(name) \
    { "MYIO_" #name, offsetof(MyioEntries, name) }
constexpr Entry kEntries[] = {
    MYIO_ENTRY(Open),
    MYIO_ENTRY(Close),
    MYIO_ENTRY(GetError),
    MYIO_ENTRY(ReadPortUchar),
    MYIO_ENTRY(ReadPortUshort),
    MYIO_ENTRY(ReadPortUlong),
    MYIO_ENTRY(WritePortUchar),
    MYIO_ENTRY(WritePortUshort),
    MYIO_ENTRY(WritePortUlong),
    MYIO_ENTRY(SetMemRange),
    MYIO_ENTRY(ReadMemUchars),
    MYIO_ENTRY(ReadMemUshorts),
    MYIO_ENTRY(ReadMemUlongs),
    MYIO_ENTRY(WriteMemUchars),
    MYIO_ENTRY(WriteMemUshorts),
    MYIO_ENTRY(WriteMemUlongs),
    MYIO_ENTRY(EcSetIndexBase),
    MYIO_ENTRY(EcIndexRead),
    MYIO_ENTRY(EcIndexReadBank),
    MYIO_ENTRY(EcIndexWrite),
    MYIO_ENTRY(IsDriverInstalled),
    MYIO_ENTRY(Install),
    MYIO_ENTRY(Uninstall),
    MYIO_ENTRY(EnableDevice),
};
#undef MYIO_ENTRY
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == sizeof(MyioEntries) / sizeof(void*));

// The step's message, formatted into a 260-character text, in a box captioned "LoadMyio", and on
// standard error for a console without a desktop to show the box on; then the clean-up.
bool Fail(const char* format, DWORD error) {
    UnloadMyio();
    char text[kTextCap];
    std::snprintf(text, sizeof text, format, static_cast<int>(error));
    std::fputs(text, stderr);
    std::fflush(stderr);
    MessageBoxA(nullptr, text, "LoadMyio", MB_OK | MB_ICONERROR);
    return false;
}

bool IsDirectory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The temporary folder without its trailing backslash; empty when there is none.
void TempFolder(char* temp) {
    DWORD n = GetTempPathA(kTextCap + 1, temp);
    if (n == 0 || n > kTextCap) n = 0;
    temp[n] = '\0';
    if (n && temp[n - 1] == '\\') temp[n - 1] = '\0';
}

// A folder under a name nothing has yet: a name that exists, file or folder, is passed over for
// another random one, so the folder and what is written into it are the program's own.
DWORD CreateFreshFolder() {
    char temp[kTextCap + 1];
    TempFolder(temp);
    std::srand(GetTickCount());
    for (int i = 0; i < kFolderTries; ++i) {
        std::snprintf(myioFolder, sizeof myioFolder, "%s\\%s%d", temp, "LoadMyio", std::rand());
        if (CreateDirectoryA(myioFolder, nullptr)) return ERROR_SUCCESS;
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return error;
    }
    return ERROR_ALREADY_EXISTS;
}

bool Bind(DWORD* error) {
    for (const Entry& e : kEntries) {
        FARPROC f = GetProcAddress(myioModule, e.name);
        if (!f) {
            *error = GetLastError();
            return false;
        }
        std::memcpy(reinterpret_cast<char*>(&myioEntries) + e.offset, &f, sizeof f);
    }
    return true;
}

}  // namespace

DWORD WriteBufferToFile(const char* folder, const char* name, const void* data, DWORD size) {
    char path[kTextCap + 1];
    std::snprintf(path, sizeof path, "%s\\%s", folder, name);
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    if (!WriteFile(file, data, size, &written, nullptr))
        error = GetLastError();
    else if (written != size)
        error = ERROR_HANDLE_DISK_FULL;
    CloseHandle(file);
    return error;
}

// A link to a folder (a junction or a symbolic link) is removed as the link, never followed: what
// it points at is not the program's.
BOOL RemoveFolder(const char* path) {
    char pattern[kTextCap + 1];
    std::snprintf(pattern, sizeof pattern, "%s\\*.*", path);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!std::strcmp(found.cFileName, ".") || !std::strcmp(found.cFileName, "..")) continue;
            char entry[kTextCap + 1];
            std::snprintf(entry, sizeof entry, "%s\\%s", path, found.cFileName);
            DWORD attributes = found.dwFileAttributes;
            bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
            if (folder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveFolder(entry);
                continue;
            }
            SetFileAttributesA(entry, FILE_ATTRIBUTE_NORMAL);
            if (folder)
                RemoveDirectoryA(entry);
            else
                DeleteFileA(entry);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    return RemoveDirectoryA(path);
}

void UnloadMyio() {
    if (myioModule) {
        FreeLibrary(myioModule);
        myioModule = nullptr;
        myioEntries = {};
    }
    if (myioFolder[0] && IsDirectory(myioFolder)) RemoveFolder(myioFolder);
    myioFolder[0] = '\0';
}

bool LoadMyio() {
    myioModule = nullptr;
    myioFolder[0] = '\0';
    if (DWORD error = CreateFreshFolder()) {
        // A folder that could not be created is not ours to remove.
        myioFolder[0] = '\0';
        return Fail("CreateDirectory failed(%d)\n", error);
    }
    MyioImageData image = MyioImage();
    DWORD error = image.size ? WriteBufferToFile(myioFolder, kDllName, image.data, image.size)
                             : ERROR_RESOURCE_DATA_NOT_FOUND;
    if (error) return Fail("WriteBufferToFile failed(%d)\n", error);
    char path[kTextCap + 1];
    std::snprintf(path, sizeof path, "%s\\%s", myioFolder, kDllName);
    myioModule = LoadLibraryA(path);
    if (!myioModule) return Fail("LoadLibrary failed(%d)\n", GetLastError());
    if (!Bind(&error)) return Fail("GetProcAddress failed(%d)\n", error);
    return true;
}
