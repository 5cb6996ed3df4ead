#include "console/interactive_console.h"

#include "console/console_commands.h"
#include "console/message_area.h"
#include "platform/platform.h"

namespace {

constexpr int kPollsPerRefresh = 10;
constexpr uint32_t kPollIntervalMs = 100;
constexpr CursorHome kHome{0, kInputRow};

void Start(ConsoleSession* s) {
    plat::ClearScreen();
    s->layout = SelectLayout(*s->conn, s->oldLayout);
    plat::SetAttribute(kAttrNormal);
    if (const PageDef* first = FirstPage(s->layout)) ShowPage(s, *first, first->name);
    ClearMessageArea();
    plat::Printf("Enter 'h' for help\n");
    plat::SetCursor(kHome.col, kHome.row);
}

// Up to ten polls 100 ms apart; a completed line is handled at once, otherwise the page is
// read again.
void Cycle(ConsoleSession* s) {
    for (int poll = 0; poll < kPollsPerRefresh; ++poll) {
        if (const char* line = PollLine(&s->editor)) {
            HandleLine(s, line);
            return;
        }
        plat::SleepMs(kPollIntervalMs);
    }
    RefreshPage(&s->view, s->conn, CursorHome{s->editor.length, kInputRow});
}

}  // namespace

bool RunInteractiveConsole(EcConnection* conn, int oldLayout) {
    if (!plat::OutputIsTerminal() || !plat::InputIsTerminal()) {
        plat::Printf(
            "The console needs a terminal; use /sh to run a script or /s to save all pages.\n");
        return false;
    }
    int cols = 0;
    int rows = 0;
    if (plat::QueryTextMode(0, &cols, &rows) && (cols < kConsoleCols || rows < kConsoleRows)) {
        plat::Printf("The console needs at least %d x %d characters; this terminal has %d x %d.\n",
                     kConsoleCols, kConsoleRows, cols, rows);
        return false;
    }
    ConsoleSession session;
    session.conn = conn;
    session.oldLayout = oldLayout;
    Start(&session);
    while (!session.quit && !plat::InterruptPending())
        Cycle(&session);
    plat::SetAttribute(0x07);
    plat::Printf("\n");
    return true;
}
