// kavrin's command line: one bus connection, optionally wrapped in an EC-SMBus tunnel or a BMC
// bridge, and what to do once connected.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

struct ConsoleOptions {
    int32_t connType;  // the connection to open (the outer one when wrapped)
    ConnConfig config;
    int32_t innerType;  // the wrapped connection, 0 if none
    ConnConfig innerConfig;
    int32_t oldLayout;
    int32_t runScript;
    int32_t saveAll;
    // Point into argv, so paths of any length are kept whole.
    const char* scriptPath;
    const char* savePath;
    int32_t showHelp;
};

// Fills `options` from the arguments (argv[0] is the program's name). 0 on a bad command line,
// after printing its one line; nothing is opened either way.
int ParseConsoleOptions(int argc, char** argv, ConsoleOptions* options);
