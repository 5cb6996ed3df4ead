// The kit's interface as its DLL exports it and kavrin binds it: the MYIO_ entry points, their
// shapes, and the names of the kit's driver. Every entry point returns non-zero on success; the
// error of a failed call is the Windows error code MYIO_GetError gives (of the handle, or of the
// last call made without one when the handle is null).
#pragma once

#include <stdint.h>

#include "hostio/port_request.h"

namespace myio {

using Handle = void*;

using OpenFn = Handle (*)(int mode, int* error);
using CloseFn = void (*)(Handle);
using GetErrorFn = int (*)(Handle);
using ReadPortUcharFn = int (*)(Handle, uint16_t port, uint8_t* value);
using ReadPortUshortFn = int (*)(Handle, uint16_t port, uint16_t* value);
using ReadPortUlongFn = int (*)(Handle, uint16_t port, uint32_t* value);
using WritePortUcharFn = int (*)(Handle, uint16_t port, uint8_t value);
using WritePortUshortFn = int (*)(Handle, uint16_t port, uint16_t value);
using WritePortUlongFn = int (*)(Handle, uint16_t port, uint32_t value);
// Physical memory: present so that a binder finds them, always refused.
using SetMemRangeFn = int (*)(Handle, uint64_t base, uint32_t size);
using ReadMemUcharsFn = int (*)(Handle, uint32_t offset, uint8_t* buf, uint32_t count);
using ReadMemUshortsFn = int (*)(Handle, uint32_t offset, uint16_t* buf, uint32_t count);
using ReadMemUlongsFn = int (*)(Handle, uint32_t offset, uint32_t* buf, uint32_t count);
using WriteMemUcharsFn = int (*)(Handle, uint32_t offset, const uint8_t* buf, uint32_t count);
using WriteMemUshortsFn = int (*)(Handle, uint32_t offset, const uint16_t* buf, uint32_t count);
using WriteMemUlongsFn = int (*)(Handle, uint32_t offset, const uint32_t* buf, uint32_t count);
using EcSetIndexBaseFn = int (*)(Handle, uint16_t base);
using EcIndexReadFn = int (*)(Handle, uint32_t addr, uint8_t* value);
using EcIndexReadBankFn = int (*)(Handle, uint32_t addr, uint8_t* buf, int32_t len);
using EcIndexWriteFn = int (*)(Handle, uint32_t addr, uint8_t value);
using IsDriverInstalledFn = int (*)();
using InstallFn = int (*)();
using UninstallFn = int (*)();
// Brings the driver up (installed and started); MYIO_Open does so by itself when it must.
using EnableDeviceFn = int (*)();
// Model-specific registers: present, always refused.
using ReadMsrFn = int (*)(Handle, uint32_t msr, uint64_t* value);
using WriteMsrFn = int (*)(Handle, uint32_t msr, uint64_t value);

// The one mode MYIO_Open knows: open the driver, bringing it up first if it is not running.
constexpr int kOpenBringUp = 2;

// Hands the kit a simulated machine's port lines, which it then uses in place of its driver,
// with the driver's request checks; a null argument gives the driver back. Exported beside the
// MYIO_ entry points under this name; a program on real hardware never calls it.
constexpr char kAttachPortLinesName[] = "MyioAttachPortLines";
using AttachPortLinesFn = void (*)(const PortLines* lines);

// Hands the kit an observer told of every port operation it made, after the operation, with the
// value read or written; a null argument removes it. kavrin attaches one while a run is recorded
// (ECTOOLS_TRACE), so that the recording holds what the driver did at the ports.
struct PortObserver {
    void* ctx;
    void (*seen)(void* ctx, int write, uint16_t port, uint32_t width, uint32_t value);
};
constexpr char kAttachPortObserverName[] = "MyioAttachPortObserver";
using AttachPortObserverFn = void (*)(const PortObserver* observer);

// The driver's service and device.
constexpr wchar_t kServiceName[] = L"EcMyioPort";
constexpr wchar_t kDevicePath[] = L"\\\\.\\EcMyioPort";
constexpr wchar_t kDriverFileName[] = L"EcMyioPort.sys";

}  // namespace myio
