#include "console/script_runner.h"

#include "platform/platform.h"

int RunScript(EcConnection*, const char* path) {
    plat::Printf("Script files are not available in this build (%s).\n", path);
    return 0;
}
