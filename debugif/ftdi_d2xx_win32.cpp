// The FTDI devices of a Windows machine, through FTDI's D2XX library (FTD2XX.dll), loaded at run
// time from the system folder or the program's own folder only, never from the current folder.
// A library that lacks one of the entry points the tools expect counts as absent; it is unloaded
// and a later load tries again. Once loaded it stays for the life of the process.
#include <windows.h>

#include "debugif/ftdi_device.h"
#include "platform/platform.h"

namespace ftdi {
namespace {

// The D2XX calls, as the library exports them (stdcall on 32-bit Windows).
using FtStatus = ULONG;
using FtHandle = void*;
using ListDevicesFn = FtStatus(WINAPI*)(void* arg1, void* arg2, DWORD flags);
using OpenFn = FtStatus(WINAPI*)(int deviceNumber, FtHandle* handle);
using GetDeviceInfoFn = FtStatus(WINAPI*)(FtHandle handle, ULONG* type, DWORD* id, char* serial,
                                          char* description, void* dummy);
using CloseFn = FtStatus(WINAPI*)(FtHandle handle);
using SetLatencyTimerFn = FtStatus(WINAPI*)(FtHandle handle, UCHAR ms);
using SetBitModeFn = FtStatus(WINAPI*)(FtHandle handle, UCHAR mask, UCHAR mode);
using TransferFn = FtStatus(WINAPI*)(FtHandle handle, void* buffer, DWORD len, DWORD* done);
using GetQueueStatusFn = FtStatus(WINAPI*)(FtHandle handle, DWORD* waiting);

// With this flag FT_ListDevices stores the device count through its first argument, so Count
// passes null as the second.
constexpr DWORD kListNumberOnly = 0x80000000;

// The entry points the library must export, in the order they are looked up.
enum Entry {
    kOpen,
    kOpenEx,
    kListDevices,
    kSetLatencyTimer,
    kSetBitMode,
    kClose,
    kRead,
    kWrite,
    kGetQueueStatus,
    kGetDeviceInfo,
    kSetEventNotification,
    kSetBaudRate,
    kSetDataCharacteristics,
    kGetComPortNumber,
    kEntryCount
};

// Indexed by Entry, so both lists must keep the same order: two swapped names would still resolve,
// and Call would then run the wrong function through a mismatched signature.
constexpr const char* kEntryNames[kEntryCount] = {"FT_Open",
                                                  "FT_OpenEx",
                                                  "FT_ListDevices",
                                                  "FT_SetLatencyTimer",
                                                  "FT_SetBitMode",
                                                  "FT_Close",
                                                  "FT_Read",
                                                  "FT_Write",
                                                  "FT_GetQueueStatus",
                                                  "FT_GetDeviceInfo",
                                                  "FT_SetEventNotification",
                                                  "FT_SetBaudRate",
                                                  "FT_SetDataCharacteristics",
                                                  "FT_GetComPortNumber"};

// A non-null `module` means that all of `entries` is filled; Load sets both together and nothing
// here clears them.
struct Library {
    HMODULE module = nullptr;
    FARPROC entries[kEntryCount] = {};
};

Library& D2xx() {
    static Library library;
    return library;
}

// Nothing checks that `Fn` fits `entry`, so each caller must pair them correctly. Load must have
// returned 1 first, since until then the table holds null pointers.
template <class Fn>
Fn Call(Entry entry) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(D2xx().entries[entry]));
}

// Every entry point, or none (false) when one is missing.
bool ResolveEntries(HMODULE module, FARPROC* entries) {
    for (int i = 0; i < kEntryCount; ++i) {
        entries[i] = GetProcAddress(module, kEntryNames[i]);
        // Stops at the first missing name and leaves the earlier slots filled, so the array is
        // usable only after a true result.
        if (!entries[i]) return false;
    }
    return true;
}

int Load(void*) {
    Library& library = D2xx();
    if (library.module) return 1;
    HMODULE module = LoadLibraryExW(
        L"FTD2XX.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (!module) {
        // GetLastError is evaluated before Printf runs, so the number printed is the one
        // LoadLibraryExW left.
        plat::Printf("LoadLibrary(\"FTD2XX.dll\") failed(%d)\n", static_cast<int>(GetLastError()));
        return 0;
    }
    // Lookups go into a local table, so a library that fails halfway leaves no pointers into an
    // unloaded module in the shared one.
    FARPROC entries[kEntryCount] = {};
    if (!ResolveEntries(module, entries)) {
        // `library.module` is still null here, so the next Load starts again from LoadLibraryExW.
        FreeLibrary(module);
        return 0;
    }
    for (int i = 0; i < kEntryCount; ++i)
        library.entries[i] = entries[i];
    // Marks the table as ready: from now on Load returns 1 at its first check.
    library.module = module;
    return 1;
}

// D2XX codes pass through unchanged, as the library's success value 0 is also kFtOk.
int Status(FtStatus status) {
    return static_cast<int>(status);
}

int Count(void*, uint32_t* devices) {
    // A DWORD local is needed because DWORD is unsigned long on Windows, a different type from
    // uint32_t, so the caller's pointer can't be passed directly. Starting at 0 gives a defined
    // result if the call fails without writing it.
    DWORD count = 0;
    const FtStatus status = Call<ListDevicesFn>(kListDevices)(&count, nullptr, kListNumberOnly);
    *devices = static_cast<uint32_t>(count);
    return Status(status);
}

// `index` is a position in the library's device list, counted from 0: with a Count of 2, the valid
// values are 0 and 1.
int Open(void*, uint32_t index, Handle* handle) {
    FtHandle opened = nullptr;
    const FtStatus status = Call<OpenFn>(kOpen)(static_cast<int>(index), &opened);
    *handle = opened;
    return Status(status);
}

// The library writes both strings straight into `info` without being told their sizes, so the 16
// and 64 byte arrays of DeviceInfo must not shrink. The device id is dropped.
int Info(void*, Handle handle, DeviceInfo* info) {
    ULONG type = 0;
    DWORD id = 0;
    const FtStatus status = Call<GetDeviceInfoFn>(kGetDeviceInfo)(handle, &type, &id, info->serial,
                                                                  info->description, nullptr);
    info->type = static_cast<uint32_t>(type);
    return Status(status);
}

int Close(void*, Handle handle) {
    return Status(Call<CloseFn>(kClose)(handle));
}

int SetLatency(void*, Handle handle, uint8_t ms) {
    return Status(Call<SetLatencyTimerFn>(kSetLatencyTimer)(handle, ms));
}

int SetBitMode(void*, Handle handle, uint8_t mask, uint8_t mode) {
    return Status(Call<SetBitModeFn>(kSetBitMode)(handle, mask, mode));
}

// FT_Write can succeed with fewer bytes than asked when it times out, so callers must compare
// `written` with `len`. The const_cast is there because TransferFn, shared with FT_Read, takes a
// non-const buffer.
int Write(void*, Handle handle, const uint8_t* bytes, uint32_t len, uint32_t* written) {
    DWORD done = 0;
    const FtStatus status =
        Call<TransferFn>(kWrite)(handle, const_cast<uint8_t*>(bytes), len, &done);
    *written = static_cast<uint32_t>(done);
    return Status(status);
}

int QueueStatus(void*, Handle handle, uint32_t* waiting) {
    DWORD count = 0;
    const FtStatus status = Call<GetQueueStatusFn>(kGetQueueStatus)(handle, &count);
    *waiting = static_cast<uint32_t>(count);
    return Status(status);
}

// FT_Read waits for `len` bytes or its time-out, and a time-out still counts as success with a
// smaller `got`. Asking for no more than QueueStatus reported avoids the wait.
int Read(void*, Handle handle, uint8_t* buf, uint32_t len, uint32_t* got) {
    DWORD done = 0;
    const FtStatus status = Call<TransferFn>(kRead)(handle, buf, len, &done);
    *got = static_cast<uint32_t>(done);
    return Status(status);
}

}  // namespace

// The initialisers are positional and must follow the field order of DeviceOps. The leading
// nullptr is `ctx`, which the functions above ignore because their state lives in D2xx().
const DeviceOps kMachineDevices{nullptr,    Load,       Count, Open,        Info, Close,
                                SetLatency, SetBitMode, Write, QueueStatus, Read};

}  // namespace ftdi
