// Checks of kavrin's kit loader that need a Windows process, run under Wine by the host build's
// tests: the folder removal at exit and the exclusive write of the DLL. The argument is a folder
// of the test's own to work in; the status is 0 when every check holds, and each failed check
// prints a line.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "hostio/myio_loader.h"
#include "platform/platform.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    if (ok) return;
    plat::Printf("FAILED: %s\n", what);
    ++failures;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadText(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    char buf[64];
    DWORD got = 0;
    ReadFile(file, buf, sizeof buf, &got, nullptr);
    CloseHandle(file);
    return std::string(buf, got);
}

// A folder of read-only files and a subfolder of more goes, whole.
void RemovesReadOnlyTree(const std::string& work) {
    std::string top = work + "\\tree";
    std::string sub = top + "\\sub";
    CreateDirectoryA(top.c_str(), nullptr);
    CreateDirectoryA(sub.c_str(), nullptr);
    for (const std::string& folder : {top, sub}) {
        std::string file = folder + "\\ro.bin";
        Check(WriteBufferToFile(folder.c_str(), "ro.bin", "x", 1) == 0, "the file is written");
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    SetFileAttributesA(sub.c_str(), FILE_ATTRIBUTE_READONLY);
    Check(RemoveFolder(top.c_str()) != 0, "RemoveFolder succeeds");
    Check(!Exists(top), "the tree is gone");
}

// A name that is there already is never written through: the write fails and the file stays.
void WritesOnlyAFreshFile(const std::string& work) {
    std::string path = work + "\\Myio.dll";
    DeleteFileA(path.c_str());
    Check(WriteBufferToFile(work.c_str(), "Myio.dll", "first", 5) == 0, "a fresh name is written");
    Check(WriteBufferToFile(work.c_str(), "Myio.dll", "second", 6) == ERROR_FILE_EXISTS,
          "an existing name gives ERROR_FILE_EXISTS");
    Check(ReadText(path) == "first", "the existing file is kept");
    DeleteFileA(path.c_str());
}

}  // namespace

int AppMain(int argc, char** argv) {
    if (argc != 2) {
        plat::Printf("usage: kit_probe FOLDER\n");
        return 2;
    }
    std::string work = argv[1];
    RemovesReadOnlyTree(work);
    WritesOnlyAFreshFile(work);
    return failures ? 1 : 0;
}
