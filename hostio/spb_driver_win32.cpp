// The SPB driver's device through Windows' own calls.
#include <windows.h>

#include "hostio/spb_driver.h"

namespace spb {
namespace {

Handle Open(void*, const wchar_t* path, uint32_t* error) {
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    *error = GetLastError();
    return nullptr;
}

int Control(void*, Handle handle, uint32_t code, const uint8_t* in, uint32_t inLen, uint8_t* out,
            uint32_t outLen, uint32_t* returned, uint32_t* error) {
    DWORD got = 0;
    if (DeviceIoControl(handle, code, const_cast<uint8_t*>(in), inLen, out, outLen, &got,
                        nullptr)) {
        *returned = got;
        return 1;
    }
    *error = GetLastError();
    return 0;
}

int Write(void*, Handle handle, const uint8_t* bytes, uint32_t len, uint32_t* written,
          uint32_t* error) {
    DWORD took = 0;
    if (WriteFile(handle, bytes, len, &took, nullptr)) {
        *written = took;
        return 1;
    }
    *error = GetLastError();
    return 0;
}

void Close(void*, Handle handle) {
    CloseHandle(handle);
}

}  // namespace

const DriverOps kMachineDriver{nullptr, Open, Control, Write, Close};

}  // namespace spb
