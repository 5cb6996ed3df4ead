// Everything a gorvi run changes as it goes, in one record. GorviMain starts every run with
// `state = {}`, so that the program can run many times in one process.
#pragma once

#include "eflash2/eflash_identity.h"
#include "eflash2/port_set.h"
#include "eflash2/progress_state.h"
#include "eflash2/screen_state.h"

namespace gorvi {

struct GorviState {
    PortSet ports = kPorts6266;  // chosen by the command line, then fixed
    bool customerLeave = false;  // /wexo: the leave command of the customer mode
    bool inEflashMode = false;   // the EC may be in eflash mode: it is owed the leave command
    EflashIdentity identity;     // the board as this run identified it
    ScreenState screen;
    ProgressState progress;
};

extern GorviState state;

}  // namespace gorvi
