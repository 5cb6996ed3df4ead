#include "console/interactive_console.h"

#include "platform/platform.h"

// The page display is not built yet: the console shows what was identified and returns.
void RunInteractiveConsole(EcConnection* conn) {
    plat::Printf("EC chip ID %04X, revision %02X.\n", conn->chipId, conn->chipRev);
}
