// Console of the Linux machine: a terminal driven with ANSI sequences, keys read raw. When
// standard output is not a terminal (a log file, a pipe) the screen commands write nothing, so
// the output is the plain text alone.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/machine.h"
#include "platform/posix/key_sequence.h"
#include "platform/posix/terminal.h"

namespace plat::machine {
namespace {

// PC text colours (blue = 1, green = 2, red = 4) to ANSI colour numbers (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How long the rest of a key's escape sequence may take to arrive after its ESC.
constexpr int kSequenceWaitMs = 100;

void Send(const char* text) {
    PutText(text, TextLength(text));
}

void SetCursor(void*, int col, int row) {
    if (!StdoutIsTerminal()) return;
    char seq[32];
    Format(seq, sizeof seq, "\x1b[%d;%dH", row + 1, col + 1);
    Send(seq);
}

void SetAttribute(void*, uint8_t attr) {
    if (!StdoutIsTerminal()) return;
    NoteScreenChanged();
    char seq[40];
    int fg = kAnsiColour[attr & 7] + ((attr & 8) ? 90 : 30);
    int bg = kAnsiColour[(attr >> 4) & 7] + ((attr & 0x80) ? 100 : 40);
    Format(seq, sizeof seq, "\x1b[0;%d;%dm", fg, bg);
    Send(seq);
}

void Clear(void*) {
    if (!StdoutIsTerminal()) return;
    Send("\x1b[2J\x1b[H");
}

void ShowCursor(void*, bool on) {
    if (!StdoutIsTerminal()) return;
    NoteScreenChanged();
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

// One byte of raw input that arrives within the wait, or -1.
int ReadByte(int waitMs) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, waitMs) != 1) return -1;
    unsigned char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

int SequenceByte(void*) {
    return ReadByte(kSequenceWaitMs);
}

int PollKey(void*) {
    if (!EnterRawInput()) return kKeyNone;
    int c = ReadByte(0);
    if (c < 0) return kKeyNone;
    return DecodeKey(c, SequenceByte, nullptr);
}

// A line of standard input is typed with the terminal's own editing and echo.
int GetChar(void*) {
    LeaveRawInput();
    FlushOutput();
    return std::getchar();
}

bool IsTerminal(void*) {
    return StdoutIsTerminal();
}

bool InputIsTerminal(void*) {
    return isatty(STDIN_FILENO) == 1;
}

}  // namespace

const ConsoleOps kConsole{nullptr,   SetCursor, SetAttribute, Clear,   ShowCursor, ModeCount,
                          QueryMode, SetMode,   PollKey,      GetChar, IsTerminal, InputIsTerminal};

}  // namespace plat::machine
