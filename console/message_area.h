// The five-line message area under the page, where commands print their output.
#pragma once

// Blanks rows 19 to 23 and puts the cursor at the start of row 19.
void ClearMessageArea();
// The five help lines.
void ShowHelp();
