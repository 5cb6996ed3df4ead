#pragma once

// Prints zelflash's argument list (the banner is printed on every run, before parsing).
void PrintZelflashHelp();
void PrintZelflashBanner();
