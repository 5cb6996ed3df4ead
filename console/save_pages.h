#pragma once

#include "ecaccess/ec_connection.h"

// Saves every page of the chip's memory layout (old or new) to the text file `path`; 0 when it
// failed.
int SaveAllPages(EcConnection* conn, const char* path, int oldLayout);
