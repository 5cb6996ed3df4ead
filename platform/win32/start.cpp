// Start and end of a Windows process: interrupts listened to, the console's input woken, the
// status made safe.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/machine.h"
#include "platform/win32/interrupts.h"

namespace plat::machine {
namespace {

// Wine's console delivers no key to _kbhit until the input queue has been looked at once; on
// Windows the call only peeks and costs nothing.
void WakeConsoleInput() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return;
    INPUT_RECORD record;
    DWORD count = 0;
    PeekConsoleInputA(in, &record, 1, &count);
}

}  // namespace

void BeginProcess() {
    StartInterrupts();
    WakeConsoleInput();
}

// The parent sees only the low 8 bits of the status on some hosts (Wine, shells); a status
// that does not fit would read as another one, possibly as success, so it becomes a failure.
int EndProcess(int status) {
    FlushOutput();
    return status >= 0 && status <= 255 ? status : 1;
}

}  // namespace plat::machine
