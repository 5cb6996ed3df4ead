// How the kit's DLL reaches a port: through its driver's control codes, or, when a simulated
// machine has handed over its port lines, through those with the driver's checks applied here.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <stdint.h>
#include <windows.h>

#include "hostio/myio/myio_api.h"
#include "hostio/port_request.h"

namespace myio {

void AttachPortLines(const PortLines* lines);
bool PortLinesAttached();
void AttachPortObserver(const PortObserver* observer);

// 0, or the Windows error of the refused or failed request.
DWORD ChannelRead(HANDLE device, uint16_t port, uint32_t width, uint32_t* value);
DWORD ChannelWrite(HANDLE device, uint16_t port, uint32_t width, uint32_t value);

// The error a request refused with `verdict` gives, the same as the driver's refusal would.
DWORD ErrorOf(PortVerdict verdict);

}  // namespace myio
