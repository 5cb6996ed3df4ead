// gorvi's text on the console. On a terminal every text goes where the program places it (rows
// and columns, as on the UEFI screen); when standard output is a log or a pipe the text flows as
// plain lines instead: a move to another place ends the line that is open, and the progress
// display writes lines rather than painting over what it drew.
#pragma once

#include "platform/platform.h"

namespace gorvi {

// Asks once, at the start of a run, whether standard output is a terminal.
void BeginScreen();
bool OnTerminal();

// The cursor to column `col` of row `row` on a terminal; in a log, the line that is open ends.
void At(int col, int row);
// Formatted text at the cursor.
void Say(const char* fmt, ...) PLAT_PRINTF(1, 2);
// The same for the run's ordinary text (banners, identification, progress, the trace of /debug),
// which the result record never takes for a failure's line.
void Note(const char* fmt, ...) PLAT_PRINTF(1, 2);

}  // namespace gorvi
