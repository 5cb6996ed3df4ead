// kavrin: parse the command line, open the connection, act, close.
#include "console/kavrin_main.h"

#include "console/kavrin_help.h"
#include "platform/platform.h"

namespace {

bool IsHelpOption(const char* arg) {
    return plat::CompareNoCase(arg, "/h") == 0 || plat::CompareNoCase(arg, "/?") == 0;
}

bool WantsHelp(int argc, char** argv) {
    if (argc <= 1) return true;
    for (int i = 1; i < argc; ++i) {
        if (IsHelpOption(argv[i])) return true;
    }
    return false;
}

}  // namespace

int KavrinMain(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        PrintKavrinHelp();
        return 0;
    }
    plat::Printf("Bus connection not specified.\n");
    return 1;
}
