// The zelflash program: the machine's start-up code hands its arguments here.
#include "flashtool/zelflash_help.h"
#include "flashtool/zelflash_main.h"
#include "platform/platform.h"

const AppIdentity kAppIdentity{"zelflash", kZelflashVersion};

int AppMain(int argc, char** argv) {
    return ZelflashMain(argc, argv);
}
