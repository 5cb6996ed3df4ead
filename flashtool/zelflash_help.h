#pragma once

// zelflash's version, as its banner shows it.
constexpr const char* kZelflashVersion = "2.14.11214.0";

// Prints zelflash's argument list (the banner is printed on every run, before parsing).
void PrintZelflashHelp();
void PrintZelflashBanner();
