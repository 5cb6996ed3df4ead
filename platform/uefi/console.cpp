// Output and console of the UEFI machine: the simple text output protocol (ConOut) for text,
// cursor, colours and modes, the simple text input protocol (ConIn) for keys.
#include "platform/machine.h"
#include "platform/uefi/efi.h"
#include "platform/uefi/wide_text.h"

namespace plat::machine {
namespace {

efi::SimpleTextOutput* Out() {
    return efi::system->ConOut;
}
efi::SimpleTextInput* In() {
    return efi::system->ConIn;
}

void EmitPiece(void*, const char16_t* piece) {
    Out()->OutputString(Out(), piece);
}

void Write(void*, const char* text, size_t len) {
    char16_t piece[256];
    uefi::WidenLines(text, len, piece, sizeof piece / sizeof piece[0], EmitPiece, nullptr);
}

void Flush(void*) {}  // OutputString is synchronous

void SetCursor(void*, int col, int row) {
    Out()->SetCursorPosition(Out(), static_cast<uintptr_t>(col), static_cast<uintptr_t>(row));
}

// The PC attribute byte and the firmware's agree (foreground in bits 0-3, background in 4-6);
// the firmware has no blink bit.
void SetAttribute(void*, uint8_t attr) {
    Out()->SetAttribute(Out(), attr & 0x7Fu);
}

void Clear(void*) {
    Out()->ClearScreen(Out());
}
void ShowCursor(void*, bool on) {
    Out()->EnableCursor(Out(), on ? 1 : 0);
}

int ModeCount(void*) {
    return Out()->Mode ? Out()->Mode->MaxMode : 1;
}

bool QueryMode(void*, int mode, int* cols, int* rows) {
    uintptr_t c = 0;
    uintptr_t r = 0;
    if (mode < 0 || efi::Failed(Out()->QueryMode(Out(), static_cast<uintptr_t>(mode), &c, &r)))
        return false;
    *cols = static_cast<int>(c);
    *rows = static_cast<int>(r);
    return true;
}

bool SetMode(void*, int mode) {
    return mode >= 0 && !efi::Failed(Out()->SetMode(Out(), static_cast<uintptr_t>(mode)));
}

struct ScanKey {
    uint16_t scan;
    int key;
};
constexpr ScanKey kScanKeys[] = {
    {efi::kScanUp, kKeyUp},         {efi::kScanDown, kKeyDown},
    {efi::kScanLeft, kKeyLeft},     {efi::kScanRight, kKeyRight},
    {efi::kScanPageUp, kKeyPageUp}, {efi::kScanPageDown, kKeyPageDown},
    {efi::kScanEscape, kKeyEscape},
};

int KeyCode(const efi::InputKey& key) {
    if (key.scanCode == 0) return key.unicodeChar < 0x80 ? key.unicodeChar : '?';
    for (const auto& k : kScanKeys) {
        if (k.scan == key.scanCode) return k.key;
    }
    return kKeyNone;  // function keys and the like mean nothing to the tools
}

int PollKey(void*) {
    efi::InputKey key{};
    if (efi::Failed(In()->ReadKeyStroke(In(), &key))) return kKeyNone;
    return KeyCode(key);
}

efi::InputKey WaitKey() {
    for (;;) {
        uintptr_t index = 0;
        efi::Boot()->WaitForEvent(1, &In()->WaitForKey, &index);
        efi::InputKey key{};
        if (!efi::Failed(In()->ReadKeyStroke(In(), &key))) return key;
    }
}

// One typed character, echoed. Enter arrives as a carriage return and is handed on as the '\n'
// a line of standard input ends with. A key that types no character (Esc, a function key, an
// arrow) is handed on as ESC, unechoed, so that a wait for any key ends on it too.
int GetChar(void*) {
    efi::InputKey key = WaitKey();
    if (key.scanCode != 0 || key.unicodeChar == 0) return kKeyEscape;
    char c = key.unicodeChar == u'\r' ? '\n'
             : key.unicodeChar < 0x80 ? static_cast<char>(key.unicodeChar)
                                      : '?';
    Write(nullptr, &c, 1);
    return static_cast<unsigned char>(c);
}

bool IsTerminal(void*) {
    return true;
}

}  // namespace

const OutputSink kOutput{nullptr, Write, Flush};
const ConsoleOps kConsole{nullptr,   SetCursor, SetAttribute, Clear,   ShowCursor, ModeCount,
                          QueryMode, SetMode,   PollKey,      GetChar, IsTerminal,
                          IsTerminal};

}  // namespace plat::machine
