// Compiled, never linked: the offsets our own declarations in wdm_min.h rely on, checked against
// the cross toolchain's WDM declarations, so that a mistake in either shows at build time. C, as
// the toolchain's headers are.
#include <stddef.h>

#include <ntddk.h>

_Static_assert(offsetof(DRIVER_OBJECT, DriverUnload) == 0x68, "layout");
_Static_assert(offsetof(DRIVER_OBJECT, MajorFunction) == 0x70, "layout");
_Static_assert(sizeof(DRIVER_OBJECT) == 0x150, "layout");
_Static_assert(offsetof(IO_STACK_LOCATION, Parameters) == 0x08, "layout");
_Static_assert(offsetof(IO_STACK_LOCATION, Parameters.Create.SecurityContext) == 0x08, "layout");
_Static_assert(offsetof(IO_SECURITY_CONTEXT, DesiredAccess) == 0x10, "layout");
_Static_assert(FILE_READ_DATA == 1 && FILE_WRITE_DATA == 2, "layout");
_Static_assert(offsetof(IO_STACK_LOCATION, Parameters.DeviceIoControl.InputBufferLength) == 0x10, "layout");
_Static_assert(offsetof(IO_STACK_LOCATION, Parameters.DeviceIoControl.IoControlCode) == 0x18, "layout");
_Static_assert(sizeof(IO_STACK_LOCATION) == 0x48, "layout");
_Static_assert(offsetof(IRP, AssociatedIrp) == 0x18, "layout");
_Static_assert(offsetof(IRP, IoStatus) == 0x30, "layout");
_Static_assert(offsetof(IRP, Tail.Overlay.CurrentStackLocation) == 0xB8, "layout");
_Static_assert(sizeof(IRP) == 0xD0, "layout");
_Static_assert(IRP_MJ_DEVICE_CONTROL == 0x0E && IRP_MJ_MAXIMUM_FUNCTION == 0x1B, "layout");
_Static_assert(FILE_DEVICE_SECURE_OPEN == 0x100, "layout");
_Static_assert(STATUS_INVALID_BUFFER_SIZE == (NTSTATUS)0xC0000206, "layout");
