// gorvi: parse, set up the console, check the ports, enter eflash mode, identify, then download,
// erase or update, and end through ExitTool.
#include "eflash2/gorvi_main.h"

#include <cstdint>

#include "eflash2/command_ports.h"
#include "eflash2/eflash_erase.h"
#include "eflash2/eflash_identity.h"
#include "eflash2/eflash_mode.h"
#include "eflash2/eflash_protection.h"
#include "eflash2/eflash_read.h"
#include "eflash2/eflash_size.h"
#include "eflash2/eflash_update.h"
#include "eflash2/gorvi_args.h"
#include "eflash2/gorvi_console.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/gorvi_state.h"
#include "eflash2/image_file.h"
#include "eflash2/tool_exit.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint32_t kImageBufferSize = kLargestEflash;
constexpr uint32_t kPauseUs = 3000000;

uint8_t* image = nullptr;

void Pause() {
    plat::FlushOutput();
    plat::StallUs(kPauseUs);
}

void EndRun(int status) {
    LeaveEflashMode();
    ExitTool(status);
}

bool AllocateImage() {
    image = static_cast<uint8_t*>(plat::HeapAlloc(kImageBufferSize));
    if (image) return true;
    plat::Printf("\n ERROR: not enough memory for the image buffer. Aborting.\n");
    ExitTool(1);
    return false;
}

void FreeImage() {
    plat::HeapFree(image);
    image = nullptr;
}

bool OpenPorts() {
    // The configuration ports 0x4E/0x4F, the KBC at 0x60/0x64 and the command ports 0x62/0x66
    // and 0x68/0x6C all sit in 0x4E..0x6C.
    if (plat::OpenPortAccess(0x4E, 0x6C - 0x4E + 1) == 0) return true;
    ExitTool(1);
    return false;
}

void RunDownload() {
    const char* name = options.fileName[0] ? options.fileName : kDefaultDownloadName;
    bool saved = ReadAll(image, name);
    if (ToolEnded()) return;
    Pause();
    EndRun(saved ? 0 : 1);
}

void RunErase() {
    if (!CheckProtection()) {
        if (ToolEnded()) return;
        plat::Printf("\nEflash has been protected, Please use Zantor tool update !\n ");
        return EndRun(1);
    }
    if (!EraseAll()) return;
    bool blank = EraseVerifyAll();
    if (ToolEnded()) return;
    if (!blank) plat::Printf("\nCheck Eflash Blank Error!\n");
    EndRun(blank ? 0 : 1);
}

// The image file into the buffer; the buffer behind the file reads 0xFF.
bool LoadImage(uint32_t* size) {
    for (uint32_t i = 0; i < kImageBufferSize; ++i)
        image[i] = 0xFF;
    if (!CheckFlashBinFile(options.fileName, size)) return false;
    if (!vReadFileSizeKBytesToBuf(options.fileName, image, *size)) return false;
    if (options.disMirror) DisableMirror(image);
    if (debugTrace) plat::Printf("vReadFileSizeKBytesToBuf ok!\n");
    return true;
}

void ShutdownEnding() {
    plat::Printf("\n Update EC Rom sucessfully, System will shutdown! \n\n");
    if (!SendShutdown()) return;
    Pause();
    ExitTool(0);
}

// True only after a success with /r, which goes on to the common ending.
bool RunUpdate() {
    uint32_t size = 0;
    if (!LoadImage(&size)) {
        EndRun(1);
        return false;
    }
    uint32_t amount = options.useSizeLimit ? options.sizeLimit : size;
    if (!UpdateWithRetries(image, amount)) {
        if (!ToolEnded()) EndRun(1);
        return false;
    }
    plat::Printf("\n");
    if (debugTrace) plat::Printf("UpdateEC ok!\n");
    if (options.reset) {
        plat::Printf("\n Update EC Rom sucessfully, EC will reset! \n\n");
        Pause();
        return send_EC_cmd(kCmdWatchdogReset);
    }
    if (options.swdt) {
        // Sent while still in eflash mode; ExitTool leaves it after the shutdown command.
        if (send_EC_cmd(kCmdWatchdogShutdown)) ShutdownEnding();
        return false;
    }
    if (options.shutdown) {
        LeaveEflashMode();
        if (!ToolEnded()) ShutdownEnding();
        return false;
    }
    LeaveEflashMode();
    if (ToolEnded()) return false;
    plat::Printf("\n Update EC Rom sucessfully! \n\n");
    Pause();
    ExitTool(0);
    return false;
}

// Reached without /d, /er_eflash or /u, and after an update with /r.
void CommonEnding() {
    FreeImage();
    if (options.shutdown) {
        LeaveEflashMode();
        if (ToolEnded() || !SendShutdown()) return;
        ExitTool(0);
        return;
    }
    if (options.reset && !(send_EC_cmd(kCmdWatchdogReset) && EnableKeyboardInterface())) return;
    LeaveEflashMode();
    if (ToolEnded()) return;
    ShowHelp();
}

void RunGorvi(int argc, char** argv) {
    if (!ParseArgs(argc, argv)) return;
    SetupConsole();
    if (!options.AsksForSomething()) return ShowHelp();
    if (!AllocateImage()) return;
    if (!OpenPorts() || !CheckPorts() || !DrainOutput()) return;
    DetectEflashSize();
    ShowRunBanner();
    if (!EnterEflashMode() || !vShowVendorID()) return;
    if (options.download) return RunDownload();
    if (options.eraseEflash) return RunErase();
    if (options.update && !RunUpdate()) return;
    CommonEnding();
}

}  // namespace
}  // namespace gorvi

int GorviMain(int argc, char** argv) {
    gorvi::ResetGorviState();
    gorvi::RunGorvi(argc, argv);
    // Every ending calls ExitTool; a run that stopped without one counts as failed.
    if (!gorvi::ToolEnded()) gorvi::ExitTool(1);
    gorvi::FreeImage();
    plat::FlushOutput();
    return gorvi::ExitStatus();
}
