#include "console/line_editor.h"

#include "console/message_area.h"
#include "console/page_view.h"
#include "platform/platform.h"

namespace {

constexpr int kBackspace = 8;
constexpr int kEnter = '\r';
constexpr int kLineFeed = '\n';
constexpr int kDelete = 127;  // what a terminal's Backspace key sends

bool IsTypedText(int key) {
    return (key >= '0' && key <= '9') || (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z') ||
           key == ' ';
}

void Type(LineEditor* e, int key) {
    if (e->length == 0) {
        ClearMessageArea();
        plat::SetCursor(0, kInputRow);
    }
    if (e->length == kMaxLineLength) return;
    plat::SetAttribute(kAttrLabel);
    plat::Printf("%c", key);
    plat::SetAttribute(kAttrNormal);
    e->line[e->length++] = static_cast<char>(key);
    e->line[e->length] = '\0';
}

void Erase(LineEditor* e) {
    if (e->length == 0) return;
    e->line[--e->length] = '\0';
    plat::SetCursor(e->length, kInputRow);
    plat::Printf(" ");
    plat::SetCursor(e->length, kInputRow);
}

const char* Complete(LineEditor* e) {
    if (e->length == 0) return nullptr;
    plat::CopyText(e->result, sizeof e->result, e->line);
    e->line[0] = '\0';
    e->length = 0;
    return e->result;
}

const char* TakeKeys(LineEditor* e) {
    for (int key = plat::PollKey(); key != plat::kKeyNone; key = plat::PollKey()) {
        // Arrow and function keys arrive whole as one code beyond the characters: they end the
        // poll and are never taken as typed text.
        if (key > 0xFF) return nullptr;
        plat::SetCursor(e->length, kInputRow);
        if (IsTypedText(key)) {
            Type(e, key);
        } else if (key == kBackspace || key == kDelete) {
            Erase(e);
        } else if (key == kEnter || key == kLineFeed) {
            return Complete(e);
        }
    }
    return nullptr;
}

}  // namespace

const char* PollLine(LineEditor* e) {
    const char* line = TakeKeys(e);
    plat::FlushOutput();  // what was typed shows at once
    return line;
}
