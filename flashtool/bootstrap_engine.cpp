// The bootstrap-code engine: the program a 4F8x or 4F9x keeps in the first 4 KiB of its flash,
// started by the host, programs and reads the rest of the flash for it through the RAM buffers
// at 0xEC00 and 0xED00, and checks the firmware image's checksum.
#include "ecaccess/register_helpers.h"
#include "ecaccess/trim_data.h"
#include "flashtool/ebd_family.h"
#include "flashtool/flash_engine.h"
#include "flashtool/ram_buffer.h"
#include "flashtool/report_error.h"

namespace {

constexpr uint16_t kDataBase = 0xEC00;
constexpr uint16_t kCommandBase = 0xECF0;

constexpr uint8_t kWatchdogValue = 0x48;
constexpr uint16_t kRegUnlock = 0x1024;
constexpr uint16_t kRegBlockCtrl = 0x1000;
constexpr uint8_t kBlockCtrl = 0x80;
constexpr uint16_t kRegBlockCtrl2 = 0x1001;
constexpr uint8_t kBlockCtrl2 = 0x00;
// The boot control: bits 0, 4 and 5 set and bit 1 cleared make the 8051 run the bootstrap code
// once released; the code sets bit 1 when it runs and clears bit 0 when it leaves.
constexpr uint16_t kRegBoot = 0x0E0F;
constexpr uint8_t kBootSet = 0x31;
constexpr uint8_t kBootRunning = 0x02;
constexpr uint8_t kBootActive = 0x01;

FlashEngine bscEngine{};
RamBufferState bscState{};
uint8_t bootFound = 0;  // the boot control as the start found it

// With the 8051 held, the boot control as the start found it, and the 8051 let go: the chip's
// own firmware runs again as before.
void PutFirmwareBack(EcConnection* conn) {
    Hold8051(conn);
    WriteReg(conn, kRegBoot, bootFound);
    Release8051(conn);
}

// The firmware is put back when the code did not come up.
int StartCode(EcConnection* conn) {
    if (!WriteReg(conn, conn->map.regWdt, kWatchdogValue)) return 0;
    if (!Hold8051(conn)) {
        Release8051(conn);
        return 0;
    }
    int prepared = WriteReg(conn, kRegUnlock, EbdFamilyOf(conn->chipId).unlockValue) &&
                   WriteReg(conn, kRegBlockCtrl, kBlockCtrl) &&
                   WriteReg(conn, kRegBlockCtrl2, kBlockCtrl2) &&
                   ReadReg(conn, kRegBoot, &bootFound);
    if (!prepared) {
        Release8051(conn);
        return 0;
    }
    uint8_t set = static_cast<uint8_t>((bootFound & ~kBootRunning) | kBootSet);
    if (WriteReg(conn, kRegBoot, set) && Release8051(conn) &&
        WaitReg(conn, kRegBoot, kBootRunning, kBootRunning, nullptr)) {
        return 1;
    }
    PutFirmwareBack(conn);
    return 0;
}

// The code's leave command, and the code gone. A leave that was lost or garbled on its way, or a
// code that no longer answers, would leave the EC running the bootstrap code (or held): the
// firmware is then put back as after a start that failed.
void Destroy(FlashEngine* engine) {
    if (bscState.ready) {
        int b = GetReadyRam(engine, kAnyRam);
        bool left = b >= 0 && WriteRamCommand(engine, b, 0, 0, kRamCmdLeave) &&
                    WaitReg(engine->conn, kRegBoot, kBootActive, 0x00, nullptr);
        if (!left) PutFirmwareBack(engine->conn);
    }
    bscState.ready = 0;
    engine->conn = nullptr;
}

int ChipErase(FlashEngine* engine) {
    (void)engine;
    ReportError("ChipErase not supported when using bootstrap code!\n");
    return 0;
}

}  // namespace

FlashEngine* CreateBootstrapEngine(EcConnection* conn) {
    FlashEngine* engine = &bscEngine;
    *engine = {};
    BaseEngineInit(engine, conn);
    SetBootstrapTag(engine);
    bscState = {RamCode::Bootstrap, kDataBase, kCommandBase, 0, 0, {}};
    engine->state = &bscState;
    if (!EcLoadTrimData(conn, 1) || !StartCode(conn)) {
        Destroy(engine);
        return nullptr;
    }
    bscState.ready = 1;
    FillRamOperations(engine, Destroy, ChipErase);
    return engine;
}

int BscVerifyChecksum(FlashEngine* engine) {
    int b = GetReadyRam(engine, kAnyRam);
    if (b >= 0 && WriteRamCommand(engine, b, 0, 0, kRamCmdChecksum) && GetReadyRam(engine, b) == b)
        return 1;
    ReportError("Bootstrap code failed to verify checksum.\n");
    return 0;
}
