// gorvi's command line.
#pragma once

namespace gorvi {

// Fills options, the port set and the customer mode. False when the tool has ended: the help
// screen (status 0) or a command-line error (status 1).
bool ParseArgs(int argc, char** argv);

// The help screen, then the end of the run with status 0.
void ShowHelp();

}  // namespace gorvi
