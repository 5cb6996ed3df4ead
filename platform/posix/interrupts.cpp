// Interrupts on Linux: SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal gone) raise one. An
// interrupt is honoured by giving the terminal back what the console changed, one line on
// standard error and status 1.
#include "platform/posix/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include "platform/machine.h"
#include "platform/posix/terminal.h"
#include "platform/result_file.h"

namespace plat::machine {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char kLine[] = "\nInterrupted.\n";

// Set while the handler runs: honouring there may make async-signal-safe calls only.
volatile sig_atomic_t inHandler = 0;

void OnSignal(int) {
    inHandler = 1;
    RaiseInterrupt();
    inHandler = 0;
}

void Honour(void*) {
    // On the program's own thread (the last hold released) its buffered text goes out first;
    // inside the handler stdio may be in the middle of a call and is left alone.
    // The result record too, there: the handler's own honouring (nothing held) may not format or
    // print, and that run ends without one.
    if (!inHandler) {
        FlushOutput();
        record::CloseResultFile(1);
    }
    RestoreTerminal();
    (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
    _exit(1);
}

}  // namespace

void StartInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);  // one handler at a time
    for (int sig : kSignals) {
        struct sigaction found {};
        sigaction(sig, nullptr, &found);
        // A signal the parent made the program ignore (nohup, a shell's background job) stays
        // ignored.
        if (found.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

const InterruptOps kInterrupts{nullptr, Honour};

}  // namespace plat::machine
