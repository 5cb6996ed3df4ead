// The single way out of gorvi. Every ending, the help screen and every time-out included, calls
// ExitTool, which leaves eflash mode first when it was entered. ExitTool does not stop the process:
// it records the status and marks the run as ended, every step after that returns at once without
// touching the ports, and GorviMain returns the recorded status.
#pragma once

namespace gorvi {

void ExitTool(int status);
// True once ExitTool has run: the caller stops and returns.
bool ToolEnded();
// The status the first ExitTool recorded.
int ExitStatus();
void ResetToolExit();

}  // namespace gorvi
