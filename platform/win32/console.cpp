// Console of the Windows machine: the Win32 console API for cursor, colour and clearing, the C
// library's _kbhit/_getch for keys. With standard output redirected to a file or pipe there is
// no console buffer: the screen calls then do nothing and the text alone goes out.
#define WIN32_LEAN_AND_MEAN
#include <conio.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/machine.h"
#include "platform/win32/console_state.h"

namespace plat::machine {
namespace {

constexpr int kDefaultCols = 80;
constexpr int kDefaultRows = 25;

// A console screen buffer behind standard output, or nullptr.
HANDLE ScreenBuffer(CONSOLE_SCREEN_BUFFER_INFO* info) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return nullptr;
    if (!GetConsoleScreenBufferInfo(out, info)) return nullptr;
    return out;
}

// Text already formatted must reach the screen before the cursor or colour changes under it.
HANDLE ScreenBufferFlushed(CONSOLE_SCREEN_BUFFER_INFO* info) {
    FlushOutput();
    return ScreenBuffer(info);
}

// What the console looked like before the program's first change of colours or cursor.
struct Found {
    WORD attributes;
    CONSOLE_CURSOR_INFO cursor;
};
Found found{};
std::atomic<bool> changed{false};  // set once `found` is filled in

void NoteFound(HANDLE out, const CONSOLE_SCREEN_BUFFER_INFO& info) {
    if (changed) return;
    found.attributes = info.wAttributes;
    if (!GetConsoleCursorInfo(out, &found.cursor)) found.cursor = CONSOLE_CURSOR_INFO{25, TRUE};
    changed = true;
}

SHORT Clamp(int value, SHORT limit) {
    if (value < 0) return 0;
    return value >= limit ? static_cast<SHORT>(limit - 1) : static_cast<SHORT>(value);
}

void SetCursor(void*, int col, int row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE out = ScreenBufferFlushed(&info);
    if (!out) return;
    COORD at{Clamp(col, info.dwSize.X), Clamp(row, info.dwSize.Y)};
    SetConsoleCursorPosition(out, at);
}

// The PC text attribute (background << 4 | foreground, blue 1, green 2, red 4, bright 8) is the
// console's own character attribute.
void SetAttribute(void*, uint8_t attr) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE out = ScreenBufferFlushed(&info);
    if (!out) return;
    NoteFound(out, info);
    SetConsoleTextAttribute(out, attr);
}

void Clear(void*) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE out = ScreenBufferFlushed(&info);
    if (!out) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home{0, 0};
    DWORD written = 0;
    FillConsoleOutputCharacterA(out, ' ', cells, home, &written);
    FillConsoleOutputAttribute(out, info.wAttributes, cells, home, &written);
    SetConsoleCursorPosition(out, home);
}

void ShowCursor(void*, bool on) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE out = ScreenBufferFlushed(&info);
    if (!out) return;
    NoteFound(out, info);
    CONSOLE_CURSOR_INFO cursor;
    if (!GetConsoleCursorInfo(out, &cursor)) return;
    cursor.bVisible = on ? TRUE : FALSE;
    SetConsoleCursorInfo(out, &cursor);
}

// One mode: the console window as it is. Without a console, the classic 80 x 25.
int ModeCount(void*) {
    return 1;
}

bool QueryMode(void*, int mode, int* cols, int* rows) {
    if (mode != 0) return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!ScreenBuffer(&info)) {
        *cols = kDefaultCols;
        *rows = kDefaultRows;
        return true;
    }
    *cols = info.srWindow.Right - info.srWindow.Left + 1;
    *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return true;
}

bool SetMode(void*, int mode) {
    return mode == 0;
}

// _getch reports a cursor or function key as a prefix byte, 0 or 224, then the key's scan code.
constexpr int kPrefixNumPad = 0;
constexpr int kPrefixExtended = 224;

struct ScanKey {
    int scan;
    int key;
};
constexpr ScanKey kScanKeys[] = {
    {0x48, kKeyUp},    {0x50, kKeyDown},   {0x4B, kKeyLeft},
    {0x4D, kKeyRight}, {0x49, kKeyPageUp}, {0x51, kKeyPageDown},
};

int KeyOfScan(int scan) {
    for (const auto& k : kScanKeys) {
        if (k.scan == scan) return k.key;
    }
    return kKeyNone;
}

int PollKey(void*) {
    if (!_kbhit()) return kKeyNone;
    int c = _getch();
    if (c != kPrefixNumPad && c != kPrefixExtended) return c;
    return KeyOfScan(_getch());
}

int GetChar(void*) {
    FlushOutput();
    return std::getchar();
}

bool IsTerminal(void*) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool InputIsTerminal(void*) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace

void RestoreConsole() {
    if (!changed) return;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleTextAttribute(out, found.attributes);
    SetConsoleCursorInfo(out, &found.cursor);
}

const ConsoleOps kConsole{nullptr,   SetCursor, SetAttribute, Clear,   ShowCursor, ModeCount,
                          QueryMode, SetMode,   PollKey,      GetChar, IsTerminal,
                          InputIsTerminal};

}  // namespace plat::machine
