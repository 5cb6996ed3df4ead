// The connection the flash tool works on: opened first, with the reset mode entered on it, and
// left in the reverse order at the end of every run that opened it.
#pragma once

#include "ecaccess/ec_connection.h"
#include "flashtool/flash_options.h"
#include "flashtool/reset_modes.h"

struct ToolConnection {
    EcConnection* first;    // the connection the command line names
    EcConnection* working;  // the one the flash work goes through
    ResetEntry reset;       // how far the reset mode was entered on `first`
};

// False after the line that says why (nothing is left open).
bool OpenToolConnection(const FlashOptions* options, ToolConnection* tc);
void CloseToolConnection(ToolConnection* tc);
