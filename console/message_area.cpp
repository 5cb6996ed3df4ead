#include "console/message_area.h"

#include "platform/platform.h"

namespace {

constexpr const char* kHelpLines[kMessageRows] = {
    "l    = list pages        ; ikb...  = dump IKB...",
    "ec00 = dump ec00         ; ec00 5a = write ec00 5a",
    "i/iw/id 80 = read port80 ; o/ow/od 80 5a = write port80 5a (byte/word/dword)",
    "s    = save all",
    "h    = help              ; q       = quit",
};

// Every row but the area's last ends with a line feed; the cursor goes back to the input row
// after the last.
void EndRow(size_t row) {
    if (row + 1 < kMessageRows) plat::Printf("\n");
}

}  // namespace

void ClearMessageArea() {
    plat::SetCursor(0, kInputRow);
    for (size_t row = 0; row < kMessageRows; ++row) {
        plat::Printf("%78s", "");
        EndRow(row);
    }
    plat::SetCursor(0, kInputRow);
}

void ShowHelp() {
    ClearMessageArea();
    for (size_t row = 0; row < kMessageRows; ++row) {
        plat::Printf("%-77s", kHelpLines[row]);
        EndRow(row);
    }
    plat::SetCursor(0, kInputRow);
}
