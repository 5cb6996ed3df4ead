#include "console/message_area.h"

#include "console/line_editor.h"
#include "platform/platform.h"

namespace {

constexpr int kMessageRows = 5;

constexpr const char* kHelpLines[] = {
    "l    = list pages        ; ikb...  = dump IKB...",
    "ec00 = dump ec00         ; ec00 5a = write ec00 5a",
    "i/iw/id 80 = read port80 ; o/ow/od 80 5a = write port80 5a (byte/word/dword)",
    "s    = save all",
    "h    = help              ; q       = quit",
};

}  // namespace

void ClearMessageArea() {
    plat::SetCursor(0, kInputRow);
    for (int i = 0; i < kMessageRows; ++i)
        plat::Printf("%78s\n", "");
    plat::SetCursor(0, kInputRow);
}

void ShowHelp() {
    ClearMessageArea();
    for (const char* line : kHelpLines)
        plat::Printf("%-77s\n", line);
    plat::SetCursor(0, kInputRow);
}
