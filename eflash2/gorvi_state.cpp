#include "eflash2/gorvi_state.h"

#include "eflash2/command_ports.h"
#include "eflash2/eflash_mode.h"
#include "eflash2/eflash_size.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/progress.h"
#include "eflash2/tool_exit.h"

namespace gorvi {

void ResetGorviState() {
    ResetToolExit();
    ResetPorts();
    ResetEflashMode();
    ResetOptions();
    ResetEflashSize();
    ResetProgress();
}

}  // namespace gorvi
