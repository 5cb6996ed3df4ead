// zelflash: banner, parse, run the plan, tear down.
#include "flashtool/zelflash_main.h"

#include "flashtool/board_identity.h"
#include "flashtool/flash_options.h"
#include "flashtool/identify_job.h"
#include "flashtool/report_error.h"
#include "flashtool/run_flash_tool.h"
#include "flashtool/support_list.h"
#include "flashtool/zelflash_access.h"
#include "flashtool/zelflash_help.h"
#include "platform/platform.h"

int ZelflashMain(int argc, char** argv) {
    ResetEcAccessState(kZelflashAccess);
    plat::ResetInterrupts();
    silent = false;
    mute = false;
    ClearBoardIdentity();
    PrintZelflashBanner();
    FlashOptions options;
    InitFlashOptions(&options);
    int status = 1;
    if (ParseFlashArgs(argc, argv, &options)) {
        if (options.helpRequested) {
            PrintZelflashHelp();
            status = 0;
        } else if (options.list) {
            status = RunListJob(&options);
        } else if (options.identify) {
            status = RunIdentifyJob(&options);
        } else {
            status = RunFlashTool(&options);
        }
    }
    FreeFlashOptions(&options);
    // An interrupt the run held is honoured here, once nothing of the run is left to free.
    plat::ReleaseInterrupts();
    return status;
}
