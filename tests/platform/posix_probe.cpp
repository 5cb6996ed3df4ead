// Checks of the Linux machine layer that need a process of their own: real signals, standard
// output in a file, standard input from a pipe or a terminal. Run by posix_probe_check.sh and by
// the terminal tests; the first argument names what to do.
//
//   interrupt SIGNAL held|unheld   raises SIGNAL, holding interrupts or not; an honoured
//                                  interrupt ends the process (status 1), else status 4
//   console                        every screen command around some text, then a normal end
//   keys                           polls for keys many times; prints how many came and how long
//                                  it took
//   terminal held|unheld|exit      colours, a hidden cursor and raw key input, then polls until
//                                  an interrupt comes (held: until the program sees it pending),
//                                  or ends at once (exit)
#include <signal.h>

#include <chrono>
#include <cstring>

#include "platform/machine.h"

namespace {

constexpr int kNotHonoured = 4;

struct SignalName {
    const char* name;
    int number;
};
constexpr SignalName kSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

int SignalNumber(const char* name) {
    for (const SignalName& s : kSignals) {
        if (std::strcmp(s.name, name) == 0) return s.number;
    }
    return 0;
}

int Interrupt(const char* signalName, bool held) {
    int sig = SignalNumber(signalName);
    if (!sig) return 2;
    if (held) plat::HoldInterrupts();
    plat::Printf("before\n");
    if (!held) plat::FlushOutput();
    raise(sig);
    plat::Printf("pending %d\n", plat::InterruptPending() ? 1 : 0);
    if (held) plat::ReleaseInterrupts();
    plat::Printf("not honoured\n");
    return kNotHonoured;
}

int Console() {
    plat::ClearScreen();
    plat::SetCursor(10, 5);
    plat::SetAttribute(0x1F);
    plat::ShowCursor(false);
    plat::Printf("text on the screen\n");
    plat::SetAttribute(0x07);
    plat::ShowCursor(true);
    plat::Printf("terminal %d\n", plat::OutputIsTerminal() ? 1 : 0);
    return 0;
}

int Keys() {
    constexpr int kPolls = 200;
    auto start = std::chrono::steady_clock::now();
    int keys = 0;
    for (int i = 0; i < kPolls; ++i) {
        if (plat::PollKey() != plat::kKeyNone) ++keys;
    }
    auto took = std::chrono::steady_clock::now() - start;
    plat::Printf("keys %d in %lld ms\n", keys,
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    return 0;
}

// "exit": ends at once, the terminal left as changed for the exit to give back; otherwise waits
// for an interrupt.
int Terminal(const char* how) {
    bool held = std::strcmp(how, "held") == 0;
    if (held) plat::HoldInterrupts();
    plat::SetAttribute(0x1E);
    plat::ShowCursor(false);
    plat::PollKey();
    plat::Printf("READY\n");
    plat::FlushOutput();
    if (std::strcmp(how, "exit") == 0) return 0;
    for (;;) {
        plat::PollKey();
        plat::SleepMs(10);
        if (held && plat::InterruptPending()) break;
    }
    plat::Printf("winding down\n");
    plat::ReleaseInterrupts();
    return kNotHonoured;
}

}  // namespace

int main(int argc, char** argv) {
    plat::machine::BeginProcess();
    int status = 2;
    const char* what = argc > 1 ? argv[1] : "";
    if (std::strcmp(what, "interrupt") == 0 && argc == 4) {
        status = Interrupt(argv[2], std::strcmp(argv[3], "held") == 0);
    } else if (std::strcmp(what, "console") == 0) {
        status = Console();
    } else if (std::strcmp(what, "keys") == 0) {
        status = Keys();
    } else if (std::strcmp(what, "terminal") == 0 && argc == 3) {
        status = Terminal(argv[2]);
    }
    return plat::machine::EndProcess(status);
}
