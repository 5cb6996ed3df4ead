// The few kernel routines and structures the port driver uses, declared from the published WDM
// interface for x64 Windows. Only the members the driver touches are named; the rest of each
// structure is kept as padding of its documented size, and the offsets are checked below (and
// against the toolchain's own declarations by wdm_layout_check.c in the build).
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

using NTSTATUS = int32_t;
using UCHAR = uint8_t;
using USHORT = uint16_t;
using ULONG = uint32_t;
using ULONG_PTR = uint64_t;
using WCHAR = wchar_t;
using BOOLEAN = uint8_t;
using CCHAR = char;

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS STATUS_INVALID_BUFFER_SIZE = static_cast<NTSTATUS>(0xC0000206);

constexpr ULONG FILE_DEVICE_SECURE_OPEN = 0x00000100;
constexpr CCHAR IO_NO_INCREMENT = 0;

constexpr int IRP_MJ_CREATE = 0x00;
constexpr int IRP_MJ_CLOSE = 0x02;
constexpr int IRP_MJ_DEVICE_CONTROL = 0x0E;
constexpr int IRP_MJ_MAXIMUM_FUNCTION = 0x1B;

struct UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    WCHAR* Buffer;
};

struct IO_STATUS_BLOCK {
    union {
        NTSTATUS Status;
        void* Pointer;
    };
    ULONG_PTR Information;
};

struct DEVICE_OBJECT;
struct IRP;
struct DRIVER_OBJECT;

using DRIVER_DISPATCH = NTSTATUS(DEVICE_OBJECT* device, IRP* irp);
using DRIVER_UNLOAD = void(DRIVER_OBJECT* driver);

struct DRIVER_OBJECT {
    uint8_t header[0x68];  // type, size, device list, flags, image, extension, names, fast I/O
    DRIVER_UNLOAD* DriverUnload;
    DRIVER_DISPATCH* MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
};
static_assert(offsetof(DRIVER_OBJECT, DriverUnload) == 0x68);
static_assert(offsetof(DRIVER_OBJECT, MajorFunction) == 0x70);
static_assert(sizeof(DRIVER_OBJECT) == 0x150);

// Opaque here: the driver only passes it around.
struct DEVICE_OBJECT;

using ACCESS_MASK = uint32_t;
constexpr ACCESS_MASK FILE_READ_DATA = 0x0001;
constexpr ACCESS_MASK FILE_WRITE_DATA = 0x0002;

struct IO_SECURITY_CONTEXT {
    void* SecurityQos;
    void* AccessState;
    ACCESS_MASK DesiredAccess;
    ULONG FullCreateOptions;
};
static_assert(offsetof(IO_SECURITY_CONTEXT, DesiredAccess) == 0x10);

struct IO_STACK_LOCATION {
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR Flags;
    UCHAR Control;
    union {
        struct {
            IO_SECURITY_CONTEXT* SecurityContext;
        } Create;
        struct {
            alignas(8) ULONG OutputBufferLength;
            alignas(8) ULONG InputBufferLength;
            alignas(8) ULONG IoControlCode;
            void* Type3InputBuffer;
        } DeviceIoControl;
        uint8_t others[0x20];
    } Parameters;
    uint8_t rest[0x20];  // device, file, completion routine and its context
};
static_assert(offsetof(IO_STACK_LOCATION, Parameters) == 0x08);
static_assert(offsetof(IO_STACK_LOCATION, Parameters.Create.SecurityContext) == 0x08);
static_assert(offsetof(IO_STACK_LOCATION, Parameters.DeviceIoControl.InputBufferLength) == 0x10);
static_assert(offsetof(IO_STACK_LOCATION, Parameters.DeviceIoControl.IoControlCode) == 0x18);
static_assert(sizeof(IO_STACK_LOCATION) == 0x48);

struct IRP {
    uint8_t head[0x18];  // type, size, MDL, flags
    union {
        IRP* MasterIrp;
        int32_t IrpCount;
        void* SystemBuffer;
    } AssociatedIrp;
    uint8_t threadList[0x10];
    IO_STATUS_BLOCK IoStatus;
    uint8_t middle[0x78];  // modes, flags, user buffers, cancel routine; the tail's first members
    IO_STACK_LOCATION* CurrentStackLocation;  // Tail.Overlay.CurrentStackLocation
    uint8_t end[0x10];
};
static_assert(offsetof(IRP, AssociatedIrp) == 0x18);
static_assert(offsetof(IRP, IoStatus) == 0x30);
static_assert(offsetof(IRP, CurrentStackLocation) == 0xB8);
static_assert(sizeof(IRP) == 0xD0);

inline IO_STACK_LOCATION* IoGetCurrentIrpStackLocation(IRP* irp) {
    return irp->CurrentStackLocation;
}

// ntoskrnl.exe
void RtlInitUnicodeString(UNICODE_STRING* destination, const WCHAR* source);
NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, ULONG extensionSize, UNICODE_STRING* name,
                        ULONG deviceType, ULONG characteristics, BOOLEAN exclusive,
                        DEVICE_OBJECT** device);
void IoDeleteDevice(DEVICE_OBJECT* device);
NTSTATUS IoCreateSymbolicLink(UNICODE_STRING* link, UNICODE_STRING* target);
NTSTATUS IoDeleteSymbolicLink(UNICODE_STRING* link);
void IofCompleteRequest(IRP* irp, CCHAR priorityBoost);

}  // extern "C"
