// gorvi: parse, set up the console, check the ports, enter eflash mode, run one operation, exit.
#include "eflash2/gorvi_main.h"

#include "eflash2/gorvi_help.h"
#include "platform/platform.h"

namespace {

bool IsHelpOption(const char* arg) {
    return plat::CompareNoCase(arg, "/h") == 0 || plat::CompareNoCase(arg, "/help") == 0;
}

}  // namespace

int GorviMain(int argc, char** argv) {
    bool help = argc <= 1;
    for (int i = 1; i < argc && !help; ++i) help = IsHelpOption(argv[i]);
    ShowHelpScreen();
    plat::FlushOutput();
    return help ? 0 : 0;
}
