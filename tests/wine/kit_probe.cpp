// Checks of kavrin's kit and its loader that need a Windows process, run under Wine by the host
// build's tests: the folder removal at exit, the exclusive write of the DLL, and the kit DLL's own
// calls over port lines that record what reaches them. The arguments are a folder of the test's
// own to work in and the kit's DLL; the status is 0 when every check holds, and each failed check
// prints a line.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// What reached the port lines: a write as (port, value), a read as (port, -1); reads of the data
// port answer with the low byte of the address selected.
struct Access {
    uint32_t port;
    int64_t value;
    bool operator==(const Access&) const = default;
};
std::vector<Access> accesses;
uint8_t selectedLow = 0;

constexpr myio::PortLines kRecordingLines{nullptr,
                                          [](void*, uint16_t port, uint32_t) -> uint32_t {
                                              accesses.push_back({port, -1});
                                              return selectedLow;
                                          },
                                          [](void*, uint16_t port, uint32_t, uint32_t value) {
                                              accesses.push_back({port, value});
                                              if (port == 0x2E + 2)
                                                  selectedLow = static_cast<uint8_t>(value);
                                          }};

// What the kit's observer was told: each operation that reached a port, with the value read or
// written.
std::vector<Access> observed;
constexpr myio::PortObserver kObserver{
    nullptr, [](void*, int, uint16_t port, uint32_t, uint32_t value) {
        observed.push_back({port, value});
    }};

template <class T>
T Entry(HMODULE kit, const char* name) {
    T f = nullptr;
    FARPROC found = GetProcAddress(kit, name);
    Check(found != nullptr, name);
    std::memcpy(&f, &found, sizeof f);
    return f;
}

// The window's traffic for a block across a 256-byte boundary, and the refusals of the driver's
// checks, of memory and of MSRs, through the DLL's own entry points.
void KitCalls(const char* dll) {
    HMODULE kit = LoadLibraryA(dll);
    Check(kit != nullptr, "the kit loads");
    if (!kit) return;
    Entry<myio::AttachPortLinesFn>(kit, myio::kAttachPortLinesName)(&kRecordingLines);
    Entry<myio::AttachPortObserverFn>(kit, myio::kAttachPortObserverName)(&kObserver);
    auto open = Entry<myio::OpenFn>(kit, "MYIO_Open");
    auto close = Entry<myio::CloseFn>(kit, "MYIO_Close");
    auto error = Entry<myio::GetErrorFn>(kit, "MYIO_GetError");
    auto base = Entry<myio::EcSetIndexBaseFn>(kit, "MYIO_EcSetIndexBase");
    auto bank = Entry<myio::EcIndexReadBankFn>(kit, "MYIO_EcIndexReadBank");
    auto readUlong = Entry<myio::ReadPortUlongFn>(kit, "MYIO_ReadPortUlong");
    auto readMem = Entry<myio::ReadMemUcharsFn>(kit, "MYIO_ReadMemUchars");
    auto readMsr = Entry<myio::ReadMsrFn>(kit, "MYIO_ReadMsr");
    if (failures) return;
    int code = 0;
    myio::Handle h = open(myio::kOpenBringUp, &code);
    Check(h != nullptr, "MYIO_Open gives a handle over the lines");
    if (!h) return;
    Check(!base(h, 0xCF6) && error(h) == ERROR_ACCESS_DENIED, "a window on 0xCF8 is refused");
    Check(base(h, 0x2E) != 0, "a window at 0x2E is taken");
    uint8_t buf[3] = {};
    Check(bank(h, 0x10FE, buf, 3) != 0, "the bank read succeeds");
    const std::vector<Access> expected = {{0x2F, 0x10}, {0x30, 0xFE}, {0x31, -1},   {0x30, 0xFF},
                                          {0x31, -1},   {0x2F, 0x11}, {0x30, 0x00}, {0x31, -1}};
    Check(accesses == expected, "high byte once, low byte each, high byte again at 0x1100");
    Check(buf[0] == 0xFE && buf[1] == 0xFF && buf[2] == 0x00, "the bytes read");
    const std::vector<Access> seen = {{0x2F, 0x10}, {0x30, 0xFE}, {0x31, 0xFE}, {0x30, 0xFF},
                                      {0x31, 0xFF}, {0x2F, 0x11}, {0x30, 0x00}, {0x31, 0x00}};
    Check(observed == seen, "the observer is told of each access with its value");
    observed.clear();
    accesses.clear();
    uint32_t value = 0;
    Check(!readUlong(h, 0xCFC, &value) && error(h) == ERROR_ACCESS_DENIED,
          "a PCI configuration data read is refused");
    Check(!readMem(h, 0, buf, 1) && error(h) == ERROR_NOT_SUPPORTED, "memory is refused");
    uint64_t msr = 0;
    Check(!readMsr(h, 0x10, &msr) && error(h) == ERROR_NOT_SUPPORTED, "MSRs are refused");
    Check(accesses.empty(), "nothing refused reached the lines");
    Check(observed.empty(), "the observer is told of nothing refused");
    close(h);
    FreeLibrary(kit);
}

}  // namespace

const AppIdentity kAppIdentity{"kit_probe", "0"};

int AppMain(int argc, char** argv) {
    if (argc != 3) {
        plat::Printf("usage: kit_probe FOLDER DLL\n");
        return 2;
    }
    std::string work = argv[1];
    RemovesReadOnlyTree(work);
    WritesOnlyAFreshFile(work);
    KitCalls(argv[2]);
    return failures ? 1 : 0;
}
