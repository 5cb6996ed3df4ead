#include "hostio/myio/port_channel.h"

namespace myio {
namespace {

PortLines attached{};
bool haveLines = false;
PortObserver observer{};

// Tells the observer of an operation that reached its port; a refused or failed one did not.
DWORD Seen(DWORD code, bool write, uint16_t port, uint32_t width, uint32_t value) {
    if (code == ERROR_SUCCESS && observer.seen) observer.seen(observer.ctx, write, port, width, value);
    return code;
}

DWORD LinesRead(uint16_t port, uint32_t width, uint32_t* value) {
    PortRequest request{port, width, 0};
    uint32_t answer = 0;
    PortVerdict verdict =
        ServePortRead(attached, &request, kPortRequestSize, kPortAnswerSize, &answer);
    if (verdict == PortVerdict::Done) *value = answer;
    return ErrorOf(verdict);
}

DWORD DriverRead(HANDLE device, uint16_t port, uint32_t width, uint32_t* value) {
    PortRequest request{port, width, 0};
    uint32_t answer = 0;
    DWORD returned = 0;
    if (!DeviceIoControl(device, kIoctlReadPort, &request, kPortRequestSize, &answer,
                         kPortAnswerSize, &returned, nullptr))
        return GetLastError();
    if (returned != kPortAnswerSize) return ERROR_INVALID_DATA;
    *value = answer;
    return ERROR_SUCCESS;
}

DWORD DriverWrite(HANDLE device, uint16_t port, uint32_t width, uint32_t value) {
    PortRequest request{port, width, value};
    DWORD returned = 0;
    if (!DeviceIoControl(device, kIoctlWritePort, &request, kPortRequestSize, nullptr, 0, &returned,
                         nullptr))
        return GetLastError();
    return ERROR_SUCCESS;
}

}  // namespace

void AttachPortLines(const PortLines* lines) {
    haveLines = lines != nullptr;
    attached = lines ? *lines : PortLines{};
}

bool PortLinesAttached() {
    return haveLines;
}

void AttachPortObserver(const PortObserver* seen) {
    observer = seen ? *seen : PortObserver{};
}

// The codes Windows gives for the driver's statuses: access denied, invalid parameter, invalid
// user buffer.
DWORD ErrorOf(PortVerdict verdict) {
    switch (verdict) {
        case PortVerdict::Done:
            return ERROR_SUCCESS;
        case PortVerdict::BadBuffer:
            return ERROR_INVALID_USER_BUFFER;
        case PortVerdict::Refused:
            return ERROR_ACCESS_DENIED;
        case PortVerdict::BadWidth:
        case PortVerdict::OutOfRange:
            break;
    }
    return ERROR_INVALID_PARAMETER;
}

DWORD ChannelRead(HANDLE device, uint16_t port, uint32_t width, uint32_t* value) {
    const DWORD code = haveLines ? LinesRead(port, width, value) : DriverRead(device, port, width, value);
    return Seen(code, false, port, width, code == ERROR_SUCCESS ? *value : 0);
}

DWORD ChannelWrite(HANDLE device, uint16_t port, uint32_t width, uint32_t value) {
    PortRequest request{port, width, value};
    const DWORD code = haveLines ? ErrorOf(ServePortWrite(attached, &request, kPortRequestSize, 0))
                                 : DriverWrite(device, port, width, value);
    return Seen(code, true, port, width, value);
}

}  // namespace myio
