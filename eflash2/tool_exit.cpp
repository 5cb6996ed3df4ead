#include "eflash2/tool_exit.h"

#include "eflash2/eflash_mode.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

bool ended = false;
int exitStatus = 0;

}  // namespace

void ExitTool(int status) {
    if (ended) return;
    LeaveEflashMode();
    // A time-out while sending the leave command has already ended the run with status 1.
    if (ended) return;
    plat::ShowCursor(true);
    plat::FlushOutput();
    exitStatus = status;
    ended = true;
}

bool ToolEnded() {
    return ended;
}
int ExitStatus() {
    return exitStatus;
}

void ResetToolExit() {
    ended = false;
    exitStatus = 0;
}

}  // namespace gorvi
