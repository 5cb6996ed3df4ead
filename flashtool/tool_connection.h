// The connection the flash tool works on: opened first, with the reset mode entered on it, and
// left in the reverse order at the end of every run that opened it.
#pragma once

#include "ecaccess/connection_chain.h"
#include "ecaccess/ec_connection.h"
#include "flashtool/flash_options.h"
#include "flashtool/reset_modes.h"

struct ToolConnection {
    ConnectionChain chain;  // first: the connection the command line names
    EcConnection* working;  // the one the flash work goes through
    ResetEntry reset;       // how far the reset mode was entered on the chain's first link
};

// False after the line that says why (nothing is left open); on success the working
// connection's chip is noted in boardIdentity.
bool OpenToolConnection(const FlashOptions* options, ToolConnection* tc);
// The reset mode is left on the first link after the links above it are closed and before it
// is. 0 when a close could not put back what its transport changed: the run fails.
int CloseToolConnection(ToolConnection* tc);
