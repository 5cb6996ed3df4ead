// gorvi: parse, set up the console, check the files and the ports, enter eflash mode, identify,
// then download, erase or update, and come back here, where eflash mode is left and the status
// decided, whatever way the run went.
#include "eflash2/gorvi_main.h"

#include <cstdint>

#include "eflash2/check.h"
#include "eflash2/command_ports.h"
#include "eflash2/eflash_erase.h"
#include "eflash2/eflash_identity.h"
#include "eflash2/eflash_job.h"
#include "eflash2/eflash_mode.h"
#include "eflash2/eflash_protection.h"
#include "eflash2/eflash_read.h"
#include "eflash2/eflash_size.h"
#include "eflash2/eflash_update.h"
#include "eflash2/gorvi_args.h"
#include "eflash2/gorvi_console.h"
#include "eflash2/gorvi_help.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/gorvi_screen.h"
#include "eflash2/gorvi_state.h"
#include "eflash2/image_file.h"
#include "eflash2/kernel_driver.h"
#include "platform/platform.h"
#include "platform/result_record.h"
#include "platform/version_request.h"

namespace gorvi {
namespace {

constexpr uint32_t kPauseUs = 3000000;
// Between the identification (rows 4 and 5) and the update's progress (from row 7).
constexpr int kProtectNoticeRow = 6;

// The image of an update, or what a download reads: room for the largest eflash, outside the
// run's state record so that starting a run does not clear it.
uint8_t image[kLargestEflash];

void Pause() {
    plat::FlushOutput();
    plat::StallUs(kPauseUs);
}

EflashJob MakeJob(const GorviOptions& options, uint32_t eflashSize) {
    EflashJob job;
    job.eflashSize = eflashSize;
    job.reserved = {options.reservedStart, options.reservedSize};
    job.detail = options.detail;
    job.noProtectCheck = options.noProtectCheck;
    job.failDelay = options.failDelay;
    job.debug = options.debug;
    return job;
}

const char* DownloadName(const GorviOptions& options) {
    return options.fileName[0] ? options.fileName : kDefaultDownloadName;
}

// An image that is not a regular file, or a download target that may not be replaced, is refused
// before the EC is touched: reading a FIFO would hang the run in eflash mode, and a download
// never replaces a folder, a read-only file or a link.
bool CheckNamedFile(const GorviOptions& options) {
    if (options.download) return CheckDownloadTarget(DownloadName(options));
    if (options.update && options.fileName[0]) return CheckFileKind(options.fileName);
    return true;
}

bool OpenPorts() {
    // The configuration ports 0x4E/0x4F, the KBC at 0x60/0x64 and the command ports 0x62/0x66
    // and 0x68/0x6C all sit in 0x4E..0x6C.
    return plat::OpenPortAccess(0x4E, 0x6C - 0x4E + 1) == 0;
}

// The watchdog reset: the EC restarts in normal mode, which ends eflash mode. An EC that does
// not go away did not take the reset and is still owed the leave command.
bool ResetEc() {
    if (!send_EC_cmd(kCmdWatchdogReset) || !WaitEcGone()) return false;
    EflashModeEndedByReset();
    return WaitEcBack();
}

// A command after the reset of /r failed: the update before it is done all the same.
int FailedAfterUpdate(bool updated) {
    if (updated)
        Say("\nThe update itself completed; the EC did not take what follows its reset.\n");
    return 1;
}

int RunDownload(const GorviOptions& options, const EflashJob& job) {
    const Check read = ReadAll(job, image, DownloadName(options));
    if (read == Check::Stop) return 1;
    Pause();
    return read == Check::Pass ? 0 : 1;
}

int RunErase(const EflashJob& job) {
    const Check unprotected = CheckProtection(job);
    if (unprotected == Check::Stop) return 1;
    if (unprotected == Check::Fail) {
        Say("\nEflash has been protected, Please use Zantor tool update !\n ");
        return 1;
    }
    if (!EraseAll(job)) return 1;
    const Check blank = EraseVerifyAll(job);
    if (blank == Check::Fail) Say("\nCheck Eflash Blank Error!\n");
    return blank == Check::Pass ? 0 : 1;
}

// The image file into the buffer; the buffer behind the file reads 0xFF.
bool LoadImage(const GorviOptions& options, const EflashGeometry& geometry, uint32_t* size) {
    for (uint8_t& byte : image)
        byte = 0xFF;
    const uint32_t limit = options.useSizeLimit ? options.sizeLimit : 0;
    if (!CheckFlashBinFile(options.fileName, geometry.size, limit, options.debug, size)) {
        return false;
    }
    if (!vReadFileSizeKBytesToBuf(options.fileName, image, *size)) return false;
    if (options.disMirror) DisableMirror(image, geometry.mirrorOffset);
    if (options.debug) Note("vReadFileSizeKBytesToBuf ok!\n");
    return true;
}

// An update that would program nothing must not end as a success.
bool SomethingToProgram(const EflashJob& job, uint32_t size, uint32_t amount) {
    if (size == 0) {
        Say("\nYour bin file is empty, there is nothing to program!\n");
        return false;
    }
    if (BlocksToProgram(job, amount) > 0) return true;
    Say("\nEvery block of the image is reserved (-sr, -ps), there is nothing to program!\n");
    return false;
}

// An image that carries data in the eflash's last 16 bytes protects the eflash once written: the
// update goes on (the image asks for it), but the next one will refuse the part, and whoever
// starts the run must know that before the eflash is programmed.
void SayImageProtects(const EflashJob& job, uint32_t amount) {
    if (!ImageProtects(job, image, amount)) return;
    At(1, kProtectNoticeRow);
    Note("Your bin file will protect the eflash, the next update needs Zantor tool!\n");
}

int ShutdownEnding() {
    Say("\n Update EC Rom sucessfully, System will shutdown! \n\n");
    if (!SendShutdown()) return 1;
    Pause();
    return 0;
}

// Reached without /d, /er_eflash or /u, and after an update with /r (`updated`), which has reset
// the EC already.
int CommonEnding(const GorviOptions& options, bool updated) {
    if (options.shutdown) {
        if (!LeaveEflashMode() || !SendShutdown()) return FailedAfterUpdate(updated);
        return 0;
    }
    if (options.reset) {
        if (!updated && !ResetEc()) return 1;
        if (!EnableKeyboardInterface()) return FailedAfterUpdate(updated);
    }
    if (!LeaveEflashMode()) return 1;
    ShowHelpScreen();
    return 0;
}

int UpdateEnding(const GorviOptions& options) {
    Say("\n");
    if (options.debug) Note("UpdateEC ok!\n");
    if (options.reset) {
        Say("\n Update EC Rom sucessfully, EC will reset! \n\n");
        Pause();
        if (!ResetEc()) return FailedAfterUpdate(true);
        return CommonEnding(options, true);
    }
    if (options.swdt) {
        // Sent while still in eflash mode; the leave command follows the shutdown command.
        if (!send_EC_cmd(kCmdWatchdogShutdown)) return 1;
        return ShutdownEnding();
    }
    if (!LeaveEflashMode()) return 1;
    if (options.shutdown) return ShutdownEnding();
    Say("\n Update EC Rom sucessfully! \n\n");
    Pause();
    return 0;
}

int RunUpdate(const GorviOptions& options, const EflashJob& job, const EflashGeometry& geometry) {
    uint32_t size = 0;
    if (!LoadImage(options, geometry, &size)) return 1;
    const uint32_t amount = options.useSizeLimit ? options.sizeLimit : size;
    if (!SomethingToProgram(job, size, amount)) return 1;
    SayImageProtects(job, amount);
    if (UpdateWithRetries(job, image, amount) != Check::Pass) return 1;
    return UpdateEnding(options);
}

// What the run was asked to do, for the result record: the first of download, erase and update
// that the run does, its file and the reserved blocks it leaves alone.
void RecordJob(const GorviOptions& options) {
    if (options.reservedStart > 0 && options.reservedSize > 0) {
        const uint32_t first = options.reservedStart - 1;
        record::AddProtected(first * kBlockSize, (first + options.reservedSize) * kBlockSize - 1);
    }
    if (options.identify) {
        record::AddOperation(record::Operation::Identify);
        return;
    }
    if (options.download) {
        record::AddOperation(record::Operation::Dump);
        record::AddRegion(record::RegionKind::Dump, 0, record::kToFlashEnd, DownloadName(options));
        return;
    }
    if (options.eraseEflash) {
        record::AddOperation(record::Operation::Erase);
        return;
    }
    if (!options.update) return;
    record::AddOperation(record::Operation::Update);
    if (options.fileName[0]) record::AddImage(options.fileName);
}

int RunGorvi(int argc, char** argv) {
    if (plat::VersionRequested(argc, argv)) {
        record::AddOperation(record::Operation::Version);
        plat::PrintVersion("gorvi", kGorviVersion);
        return 0;
    }
    GorviOptions options;
    switch (ParseArgs(argc, argv, &options)) {
        case ParseResult::Help:
            record::AddOperation(record::Operation::Help);
            ShowHelpScreen();
            return 0;
        case ParseResult::Refused:
            return 1;
        case ParseResult::Run:
            break;
    }
    RecordJob(options);
    state.ports = options.ports;
    state.customerLeave = options.wexo;
    SetupConsole(options.wexo);
    if (!options.AsksForSomething()) {
        ShowHelpScreen();
        return 0;
    }
    if (!CheckNamedFile(options) || !CheckKernelDriver(options.ports, options.kernelEc)) return 1;
    if (!OpenPorts() || !CheckPorts() || !DrainOutput()) return 1;
    const EflashGeometry geometry = DetectEflashSize();
    state.identity.sizeKnown = true;
    state.identity.geometry = geometry;
    record::SetEflashSize(geometry.size);
    record::ResolveFlashEnd(geometry.size);
    const EflashJob job = MakeJob(options, geometry.size);
    ShowRunBanner();
    if (!EnterEflashMode(options.debug) || !vShowVendorID(options.debug, &state.identity)) return 1;
    if (options.identify) {
        ShowIdentity(state.identity);
        return 0;
    }
    if (options.download) return RunDownload(options, job);
    if (options.eraseEflash) return RunErase(job);
    if (options.update) return RunUpdate(options, job, geometry);
    return CommonEnding(options, false);
}

}  // namespace
}  // namespace gorvi

int GorviMain(int argc, char** argv) {
    plat::ResetInterrupts();
    gorvi::state = {};
    record::Begin("gorvi", kGorviVersion);
    gorvi::BeginScreen();
    const int status = gorvi::RunGorvi(argc, argv);
    // Whichever way the run ended, the EC is owed the leave command at most once more here.
    const bool left = gorvi::LeaveEflashMode();
    plat::ShowCursor(true);
    plat::FlushOutput();
    return left ? status : 1;
}
