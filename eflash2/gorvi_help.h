#pragma once

// gorvi's version and build stamp, as its banners show them.
constexpr const char* kGorviVersion = "D.2.9";
extern const char* const kGorviBuildDate;  // "Mar 15 2016"
extern const char* const kGorviBuildTime;  // "10:23:39"

// Clears the screen and prints the help screen, with the lines of the options and file names
// that only the machine it runs on has.
void ShowHelpScreen();
