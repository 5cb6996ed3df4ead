#pragma once

#include "ecaccess/ec_connection.h"

// The interactive console on the open connection, until the user quits.
void RunInteractiveConsole(EcConnection* conn);
