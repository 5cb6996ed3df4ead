// The kavrin program: the machine's start-up code hands its arguments here.
#include "console/kavrin_help.h"
#include "console/kavrin_main.h"
#include "platform/platform.h"

const AppIdentity kAppIdentity{"kavrin", kKavrinVersion};

int AppMain(int argc, char** argv) {
    return KavrinMain(argc, argv);
}
