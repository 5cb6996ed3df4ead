// The Linux terminal as the console found it, and giving it back.
#include "platform/posix/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace plat::machine {
namespace {

constexpr char kResetScreen[] = "\x1b[0m\x1b[?25h";  // default colours, cursor shown

// Read by RestoreTerminal, which may run in a signal handler; savedInput is written before
// rawInput is set.
volatile sig_atomic_t screenChanged = 0;
volatile sig_atomic_t rawInput = 0;
termios savedInput{};

void RestoreAtExit() {
    std::fflush(stdout);  // the program's last text goes out before the reset
    RestoreTerminal();
}

void RestoreAtExitOnce() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::atexit(RestoreAtExit);
}

}  // namespace

bool StdoutIsTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) == 1;
    return terminal;
}

void NoteScreenChanged() {
    RestoreAtExitOnce();
    screenChanged = 1;
}

bool EnterRawInput() {
    if (rawInput) return true;
    // A background job changing the terminal would be stopped (SIGTTOU); it never gets keys.
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return false;
    termios found{};
    if (tcgetattr(STDIN_FILENO, &found) != 0) return false;
    termios raw = found;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    RestoreAtExitOnce();
    savedInput = found;
    rawInput = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) return true;
    rawInput = 0;
    return false;
}

void LeaveRawInput() {
    if (!rawInput) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedInput);
    rawInput = 0;
}

void RestoreTerminal() {
    if (screenChanged) {
        screenChanged = 0;
        (void)!write(STDOUT_FILENO, kResetScreen, sizeof kResetScreen - 1);
    }
    LeaveRawInput();
}

}  // namespace plat::machine
