// The gorvi program: the machine's start-up code hands its arguments here.
#include "eflash2/gorvi_help.h"
#include "eflash2/gorvi_main.h"
#include "platform/platform.h"

const AppIdentity kAppIdentity{"gorvi", kGorviVersion};

int AppMain(int argc, char** argv) {
    return GorviMain(argc, argv);
}
