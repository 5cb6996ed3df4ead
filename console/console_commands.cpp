#include "console/console_commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "console/message_area.h"
#include "console/page_list_text.h"
#include "console/save_pages.h"
#include "hostio/port_pass_through.h"
#include "platform/platform.h"

namespace {

constexpr CursorHome kInputHome{0, kInputRow};
constexpr size_t kMaxWords = 4;

// The line as words separated by spaces; false when it has more than kMaxWords.
struct Words {
    char text[kMaxLineLength + 1];
    const char* word[kMaxWords];
    size_t count = 0;
};

bool SplitWords(const char* line, Words* w) {
    plat::CopyText(w->text, sizeof w->text, line);
    w->count = 0;
    for (char* p = w->text; *p;) {
        while (*p == ' ')
            *p++ = '\0';
        if (!*p) break;
        if (w->count == kMaxWords) return false;
        w->word[w->count++] = p;
        while (*p && *p != ' ')
            ++p;
    }
    return true;
}

// A hexadecimal number of at most `max` ("0x" accepted), the whole word used.
bool Hex(const char* word, unsigned long max, unsigned long* value) {
    long v = 0;
    if (!plat::ParseLong(word, 16, &v) || v < 0 || static_cast<unsigned long>(v) > max)
        return false;
    *value = static_cast<unsigned long>(v);
    return true;
}

bool Is(const char* word, const char* name) {
    return plat::CompareNoCase(word, name) == 0;
}

struct PortWidth {
    const char* read;
    const char* write;
    int width;
    unsigned long maxValue;
    const char* format;
};

constexpr PortWidth kPortWidths[] = {
    {"i", "o", 1, 0xFF, "%02lX\n"},
    {"iw", "ow", 2, 0xFFFF, "%04lX\n"},
    {"id", "od", 4, 0xFFFFFFFF, "%08lX\n"},
};

bool WriteRegister(ConsoleSession* s, const Words& w) {
    unsigned long addr = 0;
    unsigned long value = 0;
    if (w.count != 2 || !Hex(w.word[0], 0xFFFF, &addr) || !Hex(w.word[1], 0xFF, &value))
        return false;
    uint8_t byte = static_cast<uint8_t>(value);
    WriteRegs(s->conn, static_cast<uint32_t>(addr), &byte, 1);
    return true;
}

bool ReadHostPort(ConsoleSession* s, const Words& w) {
    unsigned long port = 0;
    if (w.count != 2 || !Hex(w.word[1], 0xFFFF, &port)) return false;
    for (const PortWidth& p : kPortWidths) {
        if (!Is(w.word[0], p.read)) continue;
        unsigned long value = ReadPort(s->conn, static_cast<uint16_t>(port), p.width);
        plat::Printf(p.format, value);
        return true;
    }
    return false;
}

bool WriteHostPort(ConsoleSession* s, const Words& w) {
    unsigned long port = 0;
    if (w.count != 3 || !Hex(w.word[1], 0xFFFF, &port)) return false;
    for (const PortWidth& p : kPortWidths) {
        unsigned long value = 0;
        if (!Is(w.word[0], p.write) || !Hex(w.word[2], p.maxValue, &value)) continue;
        WritePort(s->conn, static_cast<uint16_t>(port), static_cast<uint32_t>(value), p.width);
        return true;
    }
    return false;
}

void SaveEverything(ConsoleSession* s) {
    const std::string name = TimeStampedSaveName(plat::Now());
    if (SaveAllPages(s->conn, name.c_str(), s->oldLayout))
        plat::Printf("Save to %s\n", name.c_str());
}

bool ShowHexAddress(ConsoleSession* s, const Words& w) {
    unsigned long addr = 0;
    if (w.count != 1 || !Hex(w.word[0], 0xFFFF, &addr)) return false;
    ShowAddress(s, static_cast<uint32_t>(addr));
    return true;
}

// A page the connection cannot address is not shown: its low 16 bits would name other
// registers, whose bytes would stand under the page's title. The page shown stays.
void ShowReachablePage(ConsoleSession* s, const PageDef& page, const char* typed) {
    if (ConnectionReaches(s->conn->bus->connType, page)) {
        ShowPage(s, page, typed);
        return;
    }
    plat::Printf("Page %s at %X-%X is beyond this connection's 16-bit addresses.\n", page.name,
                 static_cast<unsigned>(page.first), static_cast<unsigned>(page.last));
}

// The one-word commands.
bool RunWordCommand(ConsoleSession* s, const char* line) {
    if (Is(line, "s")) {
        SaveEverything(s);
    } else if (Is(line, "h")) {
        ShowHelp();
    } else if (Is(line, "q")) {
        s->quit = true;
    } else {
        return false;
    }
    return true;
}

// Rules 2 to 11, in their order; false when none took the line.
bool RunCommand(ConsoleSession* s, const char* line) {
    if (Is(line, "l")) {
        plat::Printf("%s", ListPages(s->layout).c_str());
        return true;
    }
    if (const PageDef* page = FindPage(s->layout, line)) {
        ShowReachablePage(s, *page, line);
        return true;
    }
    Words w;
    if (!SplitWords(line, &w) || w.count == 0) return false;
    if (ShowHexAddress(s, w) || WriteRegister(s, w) || ReadHostPort(s, w) || WriteHostPort(s, w))
        return true;
    return RunWordCommand(s, line);
}

}  // namespace

void ShowPage(ConsoleSession* s, const PageDef& page, const char* typed) {
    char title[kMaxLineLength + 1];
    size_t i = 0;
    for (; typed[i] && i + 1 < sizeof title; ++i)
        title[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[i])));
    title[i] = '\0';
    ShowPageAt(&s->view, s->conn, title, page.first, PageLength(page), kInputHome);
}

void ShowAddress(ConsoleSession* s, uint32_t addr) {
    char title[8];
    const uint32_t base = addr & 0xFFF0;
    plat::Format(title, sizeof title, "%04X", static_cast<unsigned>(base));
    ShowPageAt(&s->view, s->conn, title, base, kMaxPageBytes, kInputHome);
}

void HandleLine(ConsoleSession* s, const char* line) {
    ClearMessageArea();
    if (!RunCommand(s, line)) plat::Printf("Bad command or arguments\n");
    if (s->quit) return;
    plat::SetCursor(kInputHome.col, kInputHome.row);
    RefreshPage(&s->view, s->conn, kInputHome);
}
