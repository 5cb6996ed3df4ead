// Register scripts (kavrin's /sh): a text file of EC and host-port commands run against the
// open connection, with plain lines on standard output. The first EC access that fails, or an
// EC wait that times out, stops the script; port commands, delays and echoes always go on.
#pragma once

#include "console/script_command.h"
#include "ecaccess/ec_connection.h"

// 1 when the whole file ran; 0 when it could not be opened, held a bad line (nothing of that
// line runs; the lines before it have) or a command stopped it.
int RunScript(EcConnection* conn, const char* path);

// Runs one command; 0 when it stops the script (its own message, if any, printed).
int RunScriptCommand(EcConnection* conn, const ScriptCommand& command);
