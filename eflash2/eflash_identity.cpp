#include "eflash2/eflash_identity.h"

#include <cstdint>

#include "eflash2/eflash_frames.h"
#include "eflash2/eflash_mode.h"
#include "eflash2/eflash_status.h"
#include "eflash2/tool_exit.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint8_t kOpReadId = 0x9F;
constexpr uint8_t kExpectedId[4] = {0xFF, 0xFF, 0xC9, 0xFF};

}  // namespace

bool vShowVendorID() {
    uint8_t id[4] = {};
    if (!WaitReady() || !EfSelect() || !EfOpcode(kOpReadId)) return false;
    for (auto& byte : id) {
        byte = EfRead();
        if (ToolEnded()) return false;
    }
    if (!EfDeselect()) return false;
    bool match = true;
    for (int i = 0; i < 4; ++i)
        match = match && id[i] == kExpectedId[i];
    if (!match) {
        plat::Printf("\nThis flash is not QUN eflash, Please check your EC!");
        LeaveEflashMode();
        ExitTool(1);
        return false;
    }
    plat::SetCursor(1, 4);
    plat::Printf("Device ID           : %X %X %X %X ", id[0], id[1], id[2], id[3]);
    plat::SetCursor(1, 5);
    plat::Printf("SPI Vendor          : QUN eflash \n\n");
    if (debugTrace) plat::Printf("vShowVendorID ok!\n");
    return true;
}

}  // namespace gorvi
