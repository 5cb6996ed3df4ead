#pragma once

// kavrin's version, as its banner shows it.
constexpr const char* kKavrinVersion = "1.0.0";

// Prints kavrin's banner line and its argument list.
void PrintKavrinHelp();
