// Start-up of the Windows programs: hands the arguments to the program and returns its status.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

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

// The parent sees only the low 8 bits of the status on some hosts (Wine, shells); a status
// that does not fit would read as another one, possibly as success, so it becomes a failure.
int ProcessStatus(int status) {
    return status >= 0 && status <= 255 ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
    WakeConsoleInput();
    int status = AppMain(argc, argv);
    plat::FlushOutput();
    return ProcessStatus(status);
}
