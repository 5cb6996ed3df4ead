#include "eflash2/gorvi_console.h"

#include "eflash2/gorvi_help.h"
#include "eflash2/gorvi_screen.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint8_t kYellowOnBlue = 0x1E;
constexpr int kWideModeMinColumns = 81;
constexpr int kWideModeMaxColumns = 127;

// Every mode the console offers is considered, however many there are.
int FindWideMode() {
    const int count = plat::TextModeCount();
    for (int mode = 0; mode < count; ++mode) {
        int cols = 0;
        int rows = 0;
        if (!plat::QueryTextMode(mode, &cols, &rows)) continue;
        if (cols >= kWideModeMinColumns && cols <= kWideModeMaxColumns) return mode;
    }
    return 0;
}

}  // namespace

void SetupConsole(bool wexo) {
    if (wexo) {
        plat::SetTextMode(FindWideMode());
    } else {
        plat::SetTextMode(0);
        plat::SetAttribute(kYellowOnBlue);
        plat::ClearScreen();
        plat::ShowCursor(false);
    }
    plat::FlushOutput();
}

void ShowRunBanner() {
    plat::ClearScreen();
    At(1, 1);
    Note("  QUN Flash Utility Version : %s", kGorviVersion);
    At(1, 2);
    Note("                            ---- %s  %s        \n", kGorviBuildDate, kGorviBuildTime);
    plat::FlushOutput();
}

}  // namespace gorvi
