// The kit's kernel driver: one device, \Device\EcMyioPort, reached as \\.\EcMyioPort, serving
// byte, word and double-word port reads and writes and nothing else: no memory mapping, no MSR,
// no pool at all. Every request goes through the same checks as the kit's other paths
// (hostio/port_request.h), which refuse the PCI configuration ports.
//
// Who may use it: the device is created without a security descriptor of its own, so it gets the
// system's default (SYSTEM and Administrators full access, everyone else read and execute), and
// FILE_DEVICE_SECURE_OPEN applies it to every name under the device. An open that does not ask
// for read and write data access is refused, so only administrators and SYSTEM get a handle at
// all; both control codes require that access besides.
#include "hostio/myio/driver/wdm_min.h"
#include "hostio/port_request.h"

namespace {

constexpr ULONG kFileDeviceUnknown = 0x22;

const WCHAR kDeviceName[] = L"\\Device\\EcMyioPort";
const WCHAR kLinkName[] = L"\\DosDevices\\EcMyioPort";

uint32_t In(void*, uint16_t port, uint32_t width) {
    if (width == 1) {
        uint8_t v;
        __asm__ __volatile__("inb %1, %0" : "=a"(v) : "Nd"(port));
        return v;
    }
    if (width == 2) {
        uint16_t v;
        __asm__ __volatile__("inw %1, %0" : "=a"(v) : "Nd"(port));
        return v;
    }
    uint32_t v;
    __asm__ __volatile__("inl %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void Out(void*, uint16_t port, uint32_t width, uint32_t value) {
    if (width == 1) {
        __asm__ __volatile__("outb %0, %1" : : "a"(static_cast<uint8_t>(value)), "Nd"(port));
        return;
    }
    if (width == 2) {
        __asm__ __volatile__("outw %0, %1" : : "a"(static_cast<uint16_t>(value)), "Nd"(port));
        return;
    }
    __asm__ __volatile__("outl %0, %1" : : "a"(value), "Nd"(port));
}

constexpr myio::PortLines kLines{nullptr, In, Out};

NTSTATUS StatusOf(myio::PortVerdict verdict) {
    switch (verdict) {
        case myio::PortVerdict::Done:
            return STATUS_SUCCESS;
        case myio::PortVerdict::BadBuffer:
            return STATUS_INVALID_BUFFER_SIZE;
        case myio::PortVerdict::Refused:
            return STATUS_ACCESS_DENIED;
        case myio::PortVerdict::BadWidth:
        case myio::PortVerdict::OutOfRange:
            break;
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS Complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

constexpr ACCESS_MASK kGenericRead = 0x80000000;
constexpr ACCESS_MASK kGenericWrite = 0x40000000;
constexpr ACCESS_MASK kGenericAll = 0x10000000;

bool Asks(ACCESS_MASK desired, ACCESS_MASK specific, ACCESS_MASK generic) {
    return (desired & (specific | generic | kGenericAll)) != 0;
}

// The I/O manager has granted the access asked for against the device's security; an open that
// asks for less than read and write data is refused here.
NTSTATUS Create(DEVICE_OBJECT*, IRP* irp) {
    const IO_SECURITY_CONTEXT* security =
        IoGetCurrentIrpStackLocation(irp)->Parameters.Create.SecurityContext;
    if (!security) return Complete(irp, STATUS_ACCESS_DENIED, 0);
    ACCESS_MASK desired = security->DesiredAccess;
    if (!Asks(desired, FILE_READ_DATA, kGenericRead) ||
        !Asks(desired, FILE_WRITE_DATA, kGenericWrite))
        return Complete(irp, STATUS_ACCESS_DENIED, 0);
    return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS Close(DEVICE_OBJECT*, IRP* irp) {
    return Complete(irp, STATUS_SUCCESS, 0);
}

// METHOD_BUFFERED: the request comes in the system buffer and a read's answer goes back in it.
NTSTATUS DeviceControl(DEVICE_OBJECT*, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    const auto& p = stack->Parameters.DeviceIoControl;
    void* buffer = irp->AssociatedIrp.SystemBuffer;
    if (p.IoControlCode == myio::kIoctlReadPort) {
        uint32_t answer = 0;
        myio::PortVerdict verdict =
            myio::ServePortRead(kLines, buffer, p.InputBufferLength, p.OutputBufferLength, &answer);
        if (verdict != myio::PortVerdict::Done) return Complete(irp, StatusOf(verdict), 0);
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < myio::kPortAnswerSize; ++i)
            out[i] = static_cast<uint8_t>(answer >> (8 * i));
        return Complete(irp, STATUS_SUCCESS, myio::kPortAnswerSize);
    }
    if (p.IoControlCode == myio::kIoctlWritePort) {
        myio::PortVerdict verdict =
            myio::ServePortWrite(kLines, buffer, p.InputBufferLength, p.OutputBufferLength);
        return Complete(irp, StatusOf(verdict), 0);
    }
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

DEVICE_OBJECT* device = nullptr;

void Unload(DRIVER_OBJECT*) {
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, kLinkName);
    IoDeleteSymbolicLink(&link);
    if (device) IoDeleteDevice(device);
    device = nullptr;
}

}  // namespace

extern "C" NTSTATUS DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
    UNICODE_STRING name;
    UNICODE_STRING link;
    RtlInitUnicodeString(&name, kDeviceName);
    RtlInitUnicodeString(&link, kLinkName);
    NTSTATUS status =
        IoCreateDevice(driver, 0, &name, kFileDeviceUnknown, FILE_DEVICE_SECURE_OPEN, 0, &device);
    if (status < 0) return status;
    status = IoCreateSymbolicLink(&link, &name);
    if (status < 0) {
        IoDeleteDevice(device);
        device = nullptr;
        return status;
    }
    driver->MajorFunction[IRP_MJ_CREATE] = Create;
    driver->MajorFunction[IRP_MJ_CLOSE] = Close;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DeviceControl;
    driver->DriverUnload = Unload;
    return STATUS_SUCCESS;
}
