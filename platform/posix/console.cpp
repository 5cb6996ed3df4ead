// Console of the Linux machine: a terminal driven with ANSI sequences, keys read raw.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/machine.h"

namespace plat::machine {
namespace {

// PC text colours (blue = 1, green = 2, red = 4) to ANSI colour numbers (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Send(const char* text) {
    PutText(text, TextLength(text));
}

void SetCursor(void*, int col, int row) {
    char seq[32];
    Format(seq, sizeof seq, "\x1b[%d;%dH", row + 1, col + 1);
    Send(seq);
}

// A program that coloured the terminal or hid its cursor gives the user's terminal back as it
// found it when the program ends.
void RestoreTerminal() {
    std::fputs("\x1b[0m\x1b[?25h", stdout);
    std::fflush(stdout);
}

void RestoreTerminalAtExit() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::atexit(RestoreTerminal);
}

void SetAttribute(void*, uint8_t attr) {
    RestoreTerminalAtExit();
    char seq[40];
    int fg = kAnsiColour[attr & 7] + ((attr & 8) ? 90 : 30);
    int bg = kAnsiColour[(attr >> 4) & 7] + ((attr & 0x80) ? 100 : 40);
    Format(seq, sizeof seq, "\x1b[0;%d;%dm", fg, bg);
    Send(seq);
}

void Clear(void*) {
    Send("\x1b[2J\x1b[H");
}
void ShowCursor(void*, bool on) {
    RestoreTerminalAtExit();
    Send(on ? "\x1b[?25h" : "\x1b[?25l");
}

int ModeCount(void*) {
    return 1;
}

bool QueryMode(void*, int mode, int* cols, int* rows) {
    if (mode != 0) return false;
    winsize ws{};
    bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row;
    *cols = known ? ws.ws_col : 80;
    *rows = known ? ws.ws_row : 25;
    return true;
}

bool SetMode(void*, int mode) {
    return mode == 0;
}

// Reads one byte within the wait, or -1.
int ReadByte(int waitMs) {
    termios saved{};
    bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = static_cast<cc_t>(waitMs / 100);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    unsigned char c = 0;
    ssize_t n = tty ? read(STDIN_FILENO, &c, 1) : 0;
    if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return n == 1 ? c : -1;
}

struct EscapeKey {
    char code;
    int key;
};
constexpr EscapeKey kEscapeKeys[] = {
    {'A', kKeyUp},   {'B', kKeyDown},   {'C', kKeyRight},
    {'D', kKeyLeft}, {'5', kKeyPageUp}, {'6', kKeyPageDown},
};

int PollKey(void*) {
    int c = ReadByte(0);
    if (c != kKeyEscape) return c < 0 ? kKeyNone : c;
    if (ReadByte(100) != '[') return kKeyEscape;
    int code = ReadByte(100);
    if (code == '5' || code == '6') ReadByte(100);  // the '~' of page keys
    for (const auto& k : kEscapeKeys) {
        if (k.code == code) return k.key;
    }
    return kKeyNone;
}

int GetChar(void*) {
    FlushOutput();
    return std::getchar();
}

bool IsTerminal(void*) {
    return isatty(STDOUT_FILENO) == 1;
}

}  // namespace

const ConsoleOps kConsole{nullptr,   SetCursor, SetAttribute, Clear,   ShowCursor, ModeCount,
                          QueryMode, SetMode,   PollKey,      GetChar, IsTerminal};

}  // namespace plat::machine
