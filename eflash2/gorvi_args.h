// gorvi's command line.
#pragma once

#include "eflash2/gorvi_options.h"

namespace gorvi {

enum class ParseResult {
    Run,      // the options are filled in
    Help,     // no arguments, or /h: the help screen, status 0
    Refused,  // a command-line error, its line printed: status 1
};

ParseResult ParseArgs(int argc, char** argv, GorviOptions* options);

}  // namespace gorvi
