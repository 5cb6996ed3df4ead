// The kavrin program: the machine's start-up code hands its arguments here. The host port
// provider starts first, before the command line is looked at, whatever connection it asks for.
#include "console/kavrin_help.h"
#include "console/kavrin_main.h"
#include "hostio/port_kit_start.h"
#include "platform/platform.h"

const AppIdentity kAppIdentity{"kavrin", kKavrinVersion};

int AppMain(int argc, char** argv) {
    if (!StartPortKit()) return 1;
    return KavrinMain(argc, argv);
}
