// The interactive console: a live view of one page of the EC's registers, re-read about once a
// second, with a command line under it.
#pragma once

#include "ecaccess/ec_connection.h"

// Runs until the user types "q". Without a terminal on standard input and output the console
// is not entered: one line says to use /sh or /s instead; nor on a terminal smaller than the
// page and its message area (80 x 24), which one line says. False then, true after "q".
bool RunInteractiveConsole(EcConnection* conn, int oldLayout);
