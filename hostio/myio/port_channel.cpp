#include "hostio/myio/port_channel.h"

namespace myio {
namespace {

PortLines attached{};
bool haveLines = false;

}  // namespace

void AttachPortLines(const PortLines* lines) {
    haveLines = lines != nullptr;
    attached = lines ? *lines : PortLines{};
}

bool PortLinesAttached() {
    return haveLines;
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
    PortRequest request{port, width, 0};
    uint32_t answer = 0;
    if (haveLines) {
        PortVerdict verdict =
            ServePortRead(attached, &request, kPortRequestSize, kPortAnswerSize, &answer);
        if (verdict == PortVerdict::Done) *value = answer;
        return ErrorOf(verdict);
    }
    DWORD returned = 0;
    if (!DeviceIoControl(device, kIoctlReadPort, &request, kPortRequestSize, &answer,
                         kPortAnswerSize, &returned, nullptr))
        return GetLastError();
    if (returned != kPortAnswerSize) return ERROR_INVALID_DATA;
    *value = answer;
    return ERROR_SUCCESS;
}

DWORD ChannelWrite(HANDLE device, uint16_t port, uint32_t width, uint32_t value) {
    PortRequest request{port, width, value};
    if (haveLines) return ErrorOf(ServePortWrite(attached, &request, kPortRequestSize, 0));
    DWORD returned = 0;
    if (!DeviceIoControl(device, kIoctlWritePort, &request, kPortRequestSize, nullptr, 0, &returned,
                         nullptr))
        return GetLastError();
    return ERROR_SUCCESS;
}

}  // namespace myio
