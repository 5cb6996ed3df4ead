// zelflash: banner, parse, run the plan, tear down.
#include "flashtool/zelflash_main.h"

#include "ecaccess/zelflash_access.h"
#include "flashtool/zelflash_help.h"
#include "platform/platform.h"

namespace {

bool WantsHelp(int argc, char** argv) {
    if (argc <= 1) return true;
    for (int i = 1; i < argc; ++i) {
        if (plat::CompareNoCase(argv[i], "/h") == 0 || plat::CompareNoCase(argv[i], "/?") == 0)
            return true;
    }
    return false;
}

}  // namespace

int ZelflashMain(int argc, char** argv) {
    ResetEcAccessState(kZelflashAccess);
    PrintZelflashBanner();
    if (WantsHelp(argc, argv)) {
        PrintZelflashHelp();
        return 0;
    }
    plat::Printf("Bus connection not specified.\n");
    return 1;
}
