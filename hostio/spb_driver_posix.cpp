// A Linux machine has no SPB driver (its /spb goes through i2c-dev): the device is not found,
// with Windows' ERROR_FILE_NOT_FOUND, for whatever asks for it anyway.
#include "hostio/spb_driver.h"

namespace spb {
namespace {

constexpr uint32_t kErrorFileNotFound = 2;

Handle Open(void*, const wchar_t*, uint32_t* error) {
    *error = kErrorFileNotFound;
    return nullptr;
}

int Control(void*, Handle, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*,
            uint32_t* error) {
    *error = kErrorFileNotFound;
    return 0;
}

int Write(void*, Handle, const uint8_t*, uint32_t, uint32_t*, uint32_t* error) {
    *error = kErrorFileNotFound;
    return 0;
}

void Close(void*, Handle) {}

}  // namespace

const DriverOps kMachineDriver{nullptr, Open, Control, Write, Close};

}  // namespace spb
