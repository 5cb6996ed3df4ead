// What each machine implementation (posix, win32, uefi) provides: its own services, installed
// until the bench or a test replaces them.
#pragma once

#include "platform/platform.h"

namespace plat::machine {

extern const PortOps kPorts;
extern const ClockOps kClock;
extern const OutputSink kOutput;
extern const ConsoleOps kConsole;
// Honours an interrupt: gives the console back and ends the program with status 1.
extern const InterruptOps kInterrupts;
// Which of the machine's ports the kernel's own drivers hold; `holds` is null where the kernel
// has no drivers on host ports (Windows, UEFI).
extern const KernelPortsOps kKernelPorts;

DateTime Now();

// What the machine does when the process starts, before the program's entry runs.
void BeginProcess();
// The status the process ends with for the program's status, once its output is flushed.
int EndProcess(int status);

}  // namespace plat::machine
