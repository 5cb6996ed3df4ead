// The zelflash program: the machine's start-up code hands its arguments here.
#include "flashtool/zelflash_main.h"
#include "platform/platform.h"

int AppMain(int argc, char** argv) {
    return ZelflashMain(argc, argv);
}
