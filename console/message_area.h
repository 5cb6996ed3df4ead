// The five-line message area under the page, where commands print their output. Its last row
// is the last of an 80 x 24 terminal, the smallest the console draws on: nothing the area itself
// writes ends that row with a line feed, which would scroll the page up away from the cells its
// bytes are drawn in.
#pragma once

#include <cstddef>

#include "console/line_editor.h"

constexpr size_t kMessageRows = 5;
// The rows and columns the console needs: the page, the input row and the message area, whose
// lines are 78 characters wide.
constexpr int kConsoleRows = kInputRow + static_cast<int>(kMessageRows);
constexpr int kConsoleCols = 80;

// Blanks rows 19 to 23 and puts the cursor at the start of row 19.
void ClearMessageArea();
// The five help lines.
void ShowHelp();
