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
#include "platform/result_record.h"
#include "platform/version_request.h"

namespace {

void RecordRegions(record::RegionKind kind, const FlashRegion (&regions)[kRegionsPerList]) {
    for (const FlashRegion& r : regions) {
        if (r.end != 0) record::AddRegion(kind, r.start, r.end, r.path);
    }
}

// What the run was asked to do, for the result record: the operations in the order they run,
// the regions as given (those to the flash's end get their last address once the flash is
// known), the protected blocks and the image files.
void RecordJob(const FlashOptions& o) {
    if (o.helpRequested) {
        record::AddOperation(record::Operation::Help);
        return;
    }
    if (o.identify) record::AddOperation(record::Operation::Identify);
    if (o.erase) record::AddOperation(record::Operation::Erase);
    if (o.write) record::AddOperation(record::Operation::Update);
    if (o.verify) record::AddOperation(record::Operation::Verify);
    if (o.dump) record::AddOperation(record::Operation::Dump);
    RecordRegions(record::RegionKind::Write, o.writes);
    RecordRegions(record::RegionKind::Verify, o.verifies);
    RecordRegions(record::RegionKind::Dump, o.dumps);
    for (const FlashRegion& p : o.protect) {
        if (p.end != 0) record::AddProtected(p.start, p.end);
    }
    for (const FlashRegion& w : o.writes) {
        if (w.path) record::AddImage(w.path);
    }
}

}  // namespace

int ZelflashMain(int argc, char** argv) {
    ResetEcAccessState(kZelflashAccess);
    plat::ResetInterrupts();
    silent = false;
    mute = false;
    ClearBoardIdentity();
    record::Begin("zelflash", kZelflashVersion);
    PrintZelflashBanner();
    if (plat::VersionRequested(argc, argv)) {
        record::AddOperation(record::Operation::Version);
        plat::PrintVersion("zelflash", kZelflashVersion);
        return 0;
    }
    FlashOptions options;
    InitFlashOptions(&options);
    int status = 1;
    if (ParseFlashArgs(argc, argv, &options)) {
        RecordJob(options);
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
