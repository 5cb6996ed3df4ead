// The kit's DLL: the MYIO_ entry points kavrin binds, over the kit's driver (or over a simulated
// machine's port lines handed over with MyioAttachPortLines). A handle is the kit's own record
// of one open: the device, the EC's index base, the last error. Physical memory and MSRs are not
// served: those entry points exist and refuse.
#define WIN32_LEAN_AND_MEAN
#include <stdint.h>
#include <windows.h>

#include <new>

#include "hostio/myio/driver_service.h"
#include "hostio/myio/myio_api.h"
#include "hostio/myio/port_channel.h"

namespace {

struct KitHandle {
    HANDLE device = INVALID_HANDLE_VALUE;  // none while the port lines are attached
    uint16_t base = 0;                     // the index window's base; 0 until set
    DWORD error = ERROR_SUCCESS;
};

// The error of the last call made without a handle.
DWORD lastError = ERROR_SUCCESS;

KitHandle* Kit(myio::Handle handle) {
    return static_cast<KitHandle*>(handle);
}

int Fail(KitHandle* kit, DWORD error) {
    if (kit) kit->error = error;
    lastError = error;
    return 0;
}

int Result(KitHandle* kit, DWORD error) {
    return error ? Fail(kit, error) : 1;
}

// Shared: index I/O and the port commands may each hold a handle, and so may another program.
HANDLE OpenDevice() {
    return CreateFileW(myio::kDevicePath, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The driver's device, brought up first when it is not there; 0 or the error.
DWORD OpenDriver(HANDLE* device) {
    *device = OpenDevice();
    if (*device != INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return error;
    if (DWORD started = myio::StartDriver()) return started;
    *device = OpenDevice();
    return *device == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
}

template <class T>
int ReadPort(myio::Handle handle, uint16_t port, T* value) {
    KitHandle* kit = Kit(handle);
    if (!kit || !value) return Fail(kit, ERROR_INVALID_PARAMETER);
    uint32_t v = 0;
    if (DWORD error = myio::ChannelRead(kit->device, port, sizeof(T), &v)) return Fail(kit, error);
    *value = static_cast<T>(v);
    return 1;
}

template <class T>
int WritePort(myio::Handle handle, uint16_t port, T value) {
    KitHandle* kit = Kit(handle);
    if (!kit) return Fail(kit, ERROR_INVALID_PARAMETER);
    return Result(kit, myio::ChannelWrite(kit->device, port, sizeof(T), value));
}

int Refuse(myio::Handle handle) {
    return Fail(Kit(handle), ERROR_NOT_SUPPORTED);
}

// Index window ports, relative to the base: address high and low bytes, data.
constexpr uint16_t kAdrHigh = 1;
constexpr uint16_t kAdrLow = 2;
constexpr uint16_t kData = 3;

DWORD Out8(const KitHandle& kit, uint16_t offset, uint32_t value) {
    return myio::ChannelWrite(kit.device, static_cast<uint16_t>(kit.base + offset), 1,
                              value & 0xFF);
}

// The high address byte once, the low byte before each data byte, the high byte again where the
// block crosses a 256-byte boundary.
template <class Move>
DWORD WalkWindow(const KitHandle& kit, uint32_t addr, int32_t len, Move move) {
    if (DWORD error = Out8(kit, kAdrHigh, addr >> 8)) return error;
    for (int32_t i = 0; i < len; ++i, ++addr) {
        if (i && (addr & 0xFF) == 0) {
            if (DWORD error = Out8(kit, kAdrHigh, addr >> 8)) return error;
        }
        if (DWORD error = Out8(kit, kAdrLow, addr)) return error;
        if (DWORD error = move(i)) return error;
    }
    return ERROR_SUCCESS;
}

bool WindowReady(KitHandle* kit) {
    return kit && kit->base != 0;
}

}  // namespace

extern "C" {

myio::Handle MYIO_Open(int mode, int* error) {
    DWORD code = ERROR_SUCCESS;
    HANDLE device = INVALID_HANDLE_VALUE;
    if (mode != myio::kOpenBringUp) {
        code = ERROR_INVALID_PARAMETER;
    } else if (!myio::PortLinesAttached()) {
        code = OpenDriver(&device);
    }
    if (code) {
        lastError = code;
        if (error) *error = static_cast<int>(code);
        return nullptr;
    }
    // From the process heap, not `new`: nothing may throw out of an entry point.
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(KitHandle));
    if (!memory) {
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        if (error) *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    KitHandle* kit = new (memory) KitHandle;
    kit->device = device;
    return kit;
}

void MYIO_Close(myio::Handle handle) {
    KitHandle* kit = Kit(handle);
    if (!kit) return;
    if (kit->device != INVALID_HANDLE_VALUE) CloseHandle(kit->device);
    HeapFree(GetProcessHeap(), 0, kit);
}

int MYIO_GetError(myio::Handle handle) {
    return static_cast<int>(handle ? Kit(handle)->error : lastError);
}

int MYIO_ReadPortUchar(myio::Handle h, uint16_t port, uint8_t* value) {
    return ReadPort(h, port, value);
}
int MYIO_ReadPortUshort(myio::Handle h, uint16_t port, uint16_t* value) {
    return ReadPort(h, port, value);
}
int MYIO_ReadPortUlong(myio::Handle h, uint16_t port, uint32_t* value) {
    return ReadPort(h, port, value);
}
int MYIO_WritePortUchar(myio::Handle h, uint16_t port, uint8_t value) {
    return WritePort(h, port, value);
}
int MYIO_WritePortUshort(myio::Handle h, uint16_t port, uint16_t value) {
    return WritePort(h, port, value);
}
int MYIO_WritePortUlong(myio::Handle h, uint16_t port, uint32_t value) {
    return WritePort(h, port, value);
}

int MYIO_SetMemRange(myio::Handle h, uint64_t, uint32_t) {
    return Refuse(h);
}
int MYIO_ReadMemUchars(myio::Handle h, uint32_t, uint8_t*, uint32_t) {
    return Refuse(h);
}
int MYIO_ReadMemUshorts(myio::Handle h, uint32_t, uint16_t*, uint32_t) {
    return Refuse(h);
}
int MYIO_ReadMemUlongs(myio::Handle h, uint32_t, uint32_t*, uint32_t) {
    return Refuse(h);
}
int MYIO_WriteMemUchars(myio::Handle h, uint32_t, const uint8_t*, uint32_t) {
    return Refuse(h);
}
int MYIO_WriteMemUshorts(myio::Handle h, uint32_t, const uint16_t*, uint32_t) {
    return Refuse(h);
}
int MYIO_WriteMemUlongs(myio::Handle h, uint32_t, const uint32_t*, uint32_t) {
    return Refuse(h);
}
int MYIO_ReadMsr(myio::Handle h, uint32_t, uint64_t*) {
    return Refuse(h);
}
int MYIO_WriteMsr(myio::Handle h, uint32_t, uint64_t) {
    return Refuse(h);
}

// A base whose window ports the driver would refuse, or that runs past the port space, is not
// taken.
int MYIO_EcSetIndexBase(myio::Handle handle, uint16_t base) {
    KitHandle* kit = Kit(handle);
    if (!kit || base == 0 || base > 0xFFFF - kData) return Fail(kit, ERROR_INVALID_PARAMETER);
    myio::PortVerdict verdict = myio::CheckPortRequest({base + 1u, 1, 0});
    if (verdict == myio::PortVerdict::Done) verdict = myio::CheckPortRequest({base + 2u, 2, 0});
    if (verdict != myio::PortVerdict::Done) return Fail(kit, myio::ErrorOf(verdict));
    kit->base = base;
    return 1;
}

int MYIO_EcIndexReadBank(myio::Handle handle, uint32_t addr, uint8_t* buf, int32_t len) {
    KitHandle* kit = Kit(handle);
    if (!WindowReady(kit) || len < 0 || (len && !buf)) return Fail(kit, ERROR_INVALID_PARAMETER);
    const uint16_t data = static_cast<uint16_t>(kit->base + kData);
    return Result(kit, WalkWindow(*kit, addr, len, [&](int32_t i) {
                      uint32_t v = 0;
                      DWORD error = myio::ChannelRead(kit->device, data, 1, &v);
                      buf[i] = static_cast<uint8_t>(v);
                      return error;
                  }));
}

int MYIO_EcIndexRead(myio::Handle handle, uint32_t addr, uint8_t* value) {
    return MYIO_EcIndexReadBank(handle, addr, value, 1);
}

int MYIO_EcIndexWrite(myio::Handle handle, uint32_t addr, uint8_t value) {
    KitHandle* kit = Kit(handle);
    if (!WindowReady(kit)) return Fail(kit, ERROR_INVALID_PARAMETER);
    return Result(kit,
                  WalkWindow(*kit, addr, 1, [&](int32_t) { return Out8(*kit, kData, value); }));
}

int MYIO_IsDriverInstalled() {
    return myio::DriverInstalled() ? 1 : 0;
}

int MYIO_Install() {
    return Result(nullptr, myio::InstallDriver());
}

int MYIO_Uninstall() {
    return Result(nullptr, myio::UninstallDriver());
}

int MYIO_EnableDevice() {
    return Result(nullptr, myio::StartDriver());
}

void MyioAttachPortLines(const myio::PortLines* lines) {
    myio::AttachPortLines(lines);
}

void MyioAttachPortObserver(const myio::PortObserver* observer) {
    myio::AttachPortObserver(observer);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) myio::SetKitModule(instance);
    return TRUE;
}

}  // extern "C"
