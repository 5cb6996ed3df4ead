#pragma once

// Prints kavrin's banner line and its argument list.
void PrintKavrinHelp();
