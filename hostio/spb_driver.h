// The SPB driver's device (QorSpbDev) as kavrin's /spb uses it on Windows: a kernel driver that
// performs I2C transfers on a host I2C controller of the Simple Peripheral Bus framework, to which
// the EC's SMBus device is attached and known to the driver. The device path and the three control
// codes are a contract with that driver.
//
// The calls the transport makes on it (CreateFileW, DeviceIoControl, WriteFile, CloseHandle) go
// through one record of operations, so that a bench device can stand behind the same calls in
// tests; InstallSpbDriver is the one place a provider plugs in.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

namespace spb {

using Handle = void*;

// "\\.\QORSPBDEV%d" formatted with 0.
constexpr char kDevicePathFormat[] = "\\\\.\\QORSPBDEV%d";
constexpr int kDeviceNumber = 0;

// Device type 0x0400, functions 0x700, 0x701 and 0x704, buffered, any access.
constexpr uint32_t IOCTL_QORSPBDEV_OPEN = 0x04001C00;
constexpr uint32_t IOCTL_QORSPBDEV_CLOSE = 0x04001C04;
// Input: the SMBus device's command byte; output: the bytes the driver reads after writing it,
// in one combined transfer, as many as the output's length.
constexpr uint32_t IOCTL_QORSPBDEV_XFER = 0x04001C10;

struct DriverOps {
    void* ctx;
    // CreateFileW with read and write access, no sharing, open existing, no flags: the handle, or
    // none with the system error code in *error.
    Handle (*open)(void* ctx, const wchar_t* path, uint32_t* error);
    // DeviceIoControl: non-zero on success with the bytes delivered in *returned, else 0 with the
    // system error code in *error.
    int (*control)(void* ctx, Handle handle, uint32_t code, const uint8_t* in, uint32_t inLen,
                   uint8_t* out, uint32_t outLen, uint32_t* returned, uint32_t* error);
    // WriteFile: the driver writes the bytes to the device in one transfer. Non-zero on success
    // with the bytes taken in *written, else 0 with the system error code in *error.
    int (*write)(void* ctx, Handle handle, const uint8_t* bytes, uint32_t len, uint32_t* written,
                 uint32_t* error);
    void (*close)(void* ctx, Handle handle);
};

// The machine's own (Windows' calls; elsewhere a machine without the driver).
extern const DriverOps kMachineDriver;

// The provider in use: the one installed, else the machine's.
const DriverOps& Driver();
// Puts a provider in place of the machine's (the bench, tests); nullptr puts the machine's back.
void InstallSpbDriver(const DriverOps* ops);

}  // namespace spb

// OpenSpb: the _CONN_SPB transport on the driver (one static record: one connection at a time);
// none after the failing step's line.
EcBus* OpenSpb();
void ResetSpbDriver();
