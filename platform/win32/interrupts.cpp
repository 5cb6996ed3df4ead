// Interrupts on Windows: Ctrl-C, Ctrl-Break and the console window closed raise one. The system
// calls the control handler on a thread of its own. An interrupt is honoured by giving the
// console its colours and cursor back, one line on standard error and status 1.
#define WIN32_LEAN_AND_MEAN
#include "platform/win32/interrupts.h"

#include <windows.h>

#include "platform/machine.h"
#include "platform/win32/console_state.h"
#include "platform/result_file.h"

namespace plat::machine {
namespace {

constexpr char kLine[] = "\r\nInterrupted.\r\n";

// When the console closes, the system ends the process as soon as the handler returns, and
// after about 5 seconds even if it does not: a held interrupt has this long to be honoured.
constexpr DWORD kCloseGraceMs = 4500;

DWORD programThread = 0;

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    RaiseInterrupt();  // unless held, the process ends in here
    if (event == CTRL_CLOSE_EVENT) Sleep(kCloseGraceMs);
    return TRUE;
}

void Honour(void*) {
    // On the program's thread (the last hold released) its buffered text goes out first; the
    // control thread leaves the C library's streams to the program.
    // The result record too, there; an interrupt honoured on the control thread ends the run
    // without one.
    if (GetCurrentThreadId() == programThread) {
        FlushOutput();
        record::CloseResultFile(1);
    }
    RestoreConsole();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kLine, sizeof kLine - 1, &written, nullptr);
    ExitProcess(1);
}

}  // namespace

void StartInterrupts() {
    programThread = GetCurrentThreadId();
    SetConsoleCtrlHandler(OnControl, TRUE);
}

const InterruptOps kInterrupts{nullptr, Honour};

}  // namespace plat::machine
