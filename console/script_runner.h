#pragma once

#include "ecaccess/ec_connection.h"

// Runs the register script at `path` on the connection; 0 when it failed.
int RunScript(EcConnection* conn, const char* path);
