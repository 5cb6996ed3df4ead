// Trim data: values kept in the embedded flash's information area, copied into the registers
// that use them. Phase 0 runs at every open.
#pragma once

#include "ecaccess/ec_connection.h"

// Non-zero on success and when there is nothing to load; 0 on failure, after its message.
int EcLoadTrimData(EcConnection* conn, int phase);
