// The FTDI device interface the adapter (ftdi_adapter.h) drives: the handful of calls it makes
// on an FTDI chip's first channel, as one record of operations with a context pointer. Three
// providers implement it: FTDI's D2XX library loaded at run time on Windows
// (ftdi_d2xx_win32.cpp), libftdi1 on Linux (ftdi_libftdi_posix.cpp), and the bench's FTDI chip
// models in tests and bench mode. InstallFtdiDevices is the one place a provider plugs in.
//
// Every call but `load` returns a D2XX status: 0 (kFtOk) for success, anything else a failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ftdi {

constexpr int kFtOk = 0;

// D2XX device types the adapter tells apart: the hi-speed chips have a 60 MHz MPSSE base clock.
constexpr uint32_t kTypeFt2232C = 4;
constexpr uint32_t kTypeFt2232H = 6;
constexpr uint32_t kTypeFt4232H = 7;

constexpr size_t kSerialSize = 16;
constexpr size_t kDescriptionSize = 64;

struct DeviceInfo {
    uint32_t type;
    char serial[kSerialSize];            // zero-terminated
    char description[kDescriptionSize];  // zero-terminated, e.g. "Dual RS232-HS A"
};

// Bit modes of setBitMode.
constexpr uint8_t kBitModeReset = 0x00;
constexpr uint8_t kBitModeMpsse = 0x02;

using Handle = void*;

struct DeviceOps {
    void* ctx;
    // Makes the provider's library usable: 1 when it is, else 0 after the line that says why
    // (Windows: the library or one of its entry points is missing). A failed load is tried again
    // at the next call.
    int (*load)(void* ctx);
    // The number of attached FTDI devices (each channel of a chip counts as one).
    int (*count)(void* ctx, uint32_t* devices);
    int (*open)(void* ctx, uint32_t index, Handle* handle);
    int (*info)(void* ctx, Handle handle, DeviceInfo* info);
    int (*close)(void* ctx, Handle handle);
    int (*setLatency)(void* ctx, Handle handle, uint8_t ms);
    int (*setBitMode)(void* ctx, Handle handle, uint8_t mask, uint8_t mode);
    int (*write)(void* ctx, Handle handle, const uint8_t* bytes, uint32_t len, uint32_t* written);
    // Bytes the chip has sent that wait to be read.
    int (*queueStatus)(void* ctx, Handle handle, uint32_t* waiting);
    int (*read)(void* ctx, Handle handle, uint8_t* buf, uint32_t len, uint32_t* got);
};

// The machine's own provider (D2XX on Windows, libftdi1 on Linux).
extern const DeviceOps kMachineDevices;

// The provider in use: the one installed, else the machine's.
const DeviceOps& Devices();
// Puts a provider in place of the machine's (the bench, tests); nullptr puts the machine's back.
void InstallFtdiDevices(const DeviceOps* ops);

}  // namespace ftdi
