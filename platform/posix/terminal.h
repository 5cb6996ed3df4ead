// What the Linux console changes on the user's terminal, kept so that it is given back however
// the program ends: at exit, and when an interrupt is honoured (from a signal handler too).
#pragma once

namespace plat::machine {

// True when standard output is a terminal; asked once, since it does not change during a run.
bool StdoutIsTerminal();

// The console is about to change colours or the cursor's visibility: both are reset at the end.
void NoteScreenChanged();

// Key input without line editing or echo, kept until the console reads lines again or the
// program ends, so that a key typed between two polls is not echoed onto the screen. False when
// standard input is not a terminal of the program's own (a file, a pipe, a background job), where
// no key is ever waiting.
bool EnterRawInput();
// Back to the line input and echo the terminal had.
void LeaveRawInput();

// Gives the terminal back what was changed: colours and cursor (only if they were changed, and so
// only on a terminal) and the input mode. Only async-signal-safe calls (write, tcsetattr).
void RestoreTerminal();

}  // namespace plat::machine
