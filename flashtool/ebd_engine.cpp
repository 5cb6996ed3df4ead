// The embedded flash engine's creation and its operations.
#include "flashtool/ebd_engine.h"

#include "ecaccess/ebd_info.h"
#include "ecaccess/register_helpers.h"
#include "ecaccess/trim_data.h"
#include "flashtool/ebd_page_write.h"
#include "flashtool/ebd_timing.h"
#include "flashtool/ebd_window_read.h"
#include "flashtool/ef_command.h"
#include "flashtool/report_error.h"

namespace {

// The flash block's unlock on 4F8x, 4F9x and 6E0x: this register sequence, with the family's
// unlock value in the second step.
constexpr uint16_t kRegUnlockMode = 0x1021;
constexpr uint8_t kUnlockMode = 0x10;
constexpr uint16_t kRegUnlock = 0x1024;
constexpr uint16_t kRegBlockCtrl = 0x1000;
constexpr uint8_t kBlockCtrl = 0x80;
constexpr uint16_t kRegBlockCtrl2 = 0x1001;
constexpr uint8_t kBlockCtrl2 = 0x00;

// The 4F70 family's timing mark: 0x3C in either information byte at 7 and 8, read with the
// control register in information-read mode.
constexpr uint32_t kTimingMarkAddress = 7;
constexpr int kTimingMarkBytes = 2;
constexpr uint8_t kTimingMark = 0x3C;
constexpr uint8_t kInfoReadMode = 0x08;

FlashEngine ebdEngine{};
EbdEngineState ebdState{};

// Erase and program leave the control register in command mode: the engine's end gives it back
// the byte it held when the engine was made, so that no run leaves the EC in command mode.
void Destroy(FlashEngine* engine) {
    if (ebdState.ctrlFound >= 0) {
        WriteReg(engine->conn, engine->conn->map.regEfCtrl,
                 static_cast<uint8_t>(ebdState.ctrlFound));
    }
    engine->conn = nullptr;
}

int32_t ReadControl(EcConnection* conn) {
    uint8_t ctrl = 0;
    return ReadReg(conn, conn->map.regEfCtrl, &ctrl) ? ctrl : -1;
}

// The results are not checked: a chip that ignores the sequence shows it at its first command.
void UnlockFlashBlock(EcConnection* conn, const EbdFamily& family) {
    if (!family.unlocks) return;
    WriteReg(conn, kRegUnlockMode, kUnlockMode);
    WriteReg(conn, kRegUnlock, family.unlockValue);
    WriteReg(conn, kRegBlockCtrl, kBlockCtrl);
    WriteReg(conn, kRegBlockCtrl2, kBlockCtrl2);
}

// A mark that cannot be read counts as absent; the control register gets its byte back once it
// was taken.
int32_t ReadTimingMark(EcConnection* conn) {
    uint16_t ctrl = conn->map.regEfCtrl;
    uint8_t kept = 0;
    if (!ReadReg(conn, ctrl, &kept)) return 0;
    uint8_t mark[kTimingMarkBytes] = {};
    int read = WriteReg(conn, ctrl, kInfoReadMode) &&
               WaitEbdFlashReady(conn, kTimingMarkAddress, mark, kTimingMarkBytes);
    WriteReg(conn, ctrl, kept);
    return read && (mark[0] == kTimingMark || mark[1] == kTimingMark);
}

int ChipErase(FlashEngine* engine) {
    TimingFrame timing = SaveSetEraseTiming(engine, EfMode::ChipErase);
    int erased =
        timing.Ok() && EfCommand(engine, kEfCmdChipErase, kEfNoAddress, nullptr, 0, EfDir::None);
    RestoreTimingFrame(engine, timing);
    return erased;
}

int ErasePages(FlashEngine* engine, uint32_t first, uint32_t count) {
    uint32_t stride = engine->conn->map.efPageStride;
    for (uint32_t page = first; page < first + count; ++page) {
        if (!EfCommand(engine, kEfCmdPageErase, page * stride, nullptr, 0, EfDir::None)) return 0;
    }
    return 1;
}

// Without a page stride every page number would name address 0: nothing is erased.
int SectorErase(FlashEngine* engine, uint32_t first, uint32_t count) {
    if (engine->conn->map.efPageStride == 0) return 0;
    TimingFrame timing = SaveSetEraseTiming(engine, EfMode::PageErase);
    int erased = timing.Ok() && ErasePages(engine, first, count);
    RestoreTimingFrame(engine, timing);
    return erased;
}

// A read of nothing touches nothing (a read command without a byte to take is no read). A read
// begins only with the controller ready: every erase and program waited for it, and a window
// read has no status of its own, so an EC that stopped answering would read 0xFF there like
// erased flash. Its control register reads 0xFF too, which shows busy on every family whose busy
// bit is set while busy (all but 7B5x).
int Read(FlashEngine* engine, uint32_t addr, uint8_t* buf, uint32_t len) {
    if (len == 0) return 1;
    EcConnection* conn = engine->conn;
    uint8_t kept = 0;
    if (!ReadReg(conn, conn->map.regEfCtrl, &kept)) return 0;
    const EbdFamily& family = *EbdState(engine).family;
    if ((kept & family.readyMask) != family.readyValue) {
        ReportError("The flash controller is not ready for a read: [%04X] = %02X\n",
                    conn->map.regEfCtrl, kept);
        return 0;
    }
    int read = UsesWindowRead(engine)
                   ? EbdWindowRead(engine, addr, buf, len)
                   : EfCommand(engine, kEfCmdReadByte, addr, buf, len, EfDir::Read);
    int restored = WriteReg(conn, conn->map.regEfCtrl, kept);
    return read && restored;
}

int PageWrite(FlashEngine* engine, uint32_t addr, const uint8_t* buf, uint32_t len) {
    if (len == 0) return 1;
    return EbdPageWrite(engine, addr, buf, len);
}

// Programming only reads the buffer. Nothing to write sends nothing: a program command without
// its byte would program whatever the data register held.
int ByteWrite(FlashEngine* engine, uint32_t addr, const uint8_t* buf, uint32_t len) {
    if (len == 0) return 1;
    return EfCommand(engine, kEfCmdProgramByte, addr, const_cast<uint8_t*>(buf), len,
                     EfDir::Program);
}

uint32_t FlashSize(FlashEngine* engine) {
    return IsEbdFlashChip(engine->conn) ? engine->conn->map.efSize : 0;
}

uint32_t SectorSize(FlashEngine* engine) {
    return engine->conn->map.efPageStride;
}

// Pages are programmed a page load at a time where pages exist: on the embedded-flash chips but
// the first 4F70 revision, whose page stride is 0; every other chip a byte at a time.
bool WritesPages(const EcConnection* conn) {
    return IsEbdFlashChip(conn) && conn->map.efPageStride != 0;
}

void FillOperations(FlashEngine* engine) {
    engine->chipErase = ChipErase;
    engine->sectorErase = SectorErase;
    engine->read = Read;
    engine->write = WritesPages(engine->conn) ? PageWrite : ByteWrite;
    engine->flashSize = FlashSize;
    engine->sectorSize = SectorSize;
}

}  // namespace

EbdEngineState& EbdState(FlashEngine* engine) {
    return *static_cast<EbdEngineState*>(engine->state);
}

FlashEngine* CreateEbdEngine(EcConnection* conn) {
    FlashEngine* engine = &ebdEngine;
    *engine = {};
    BaseEngineInit(engine, conn);
    const EbdFamily& family = EbdFamilyOf(conn->chipId);
    ebdState = {&family, family.cmdMode, 0, ReadControl(conn)};
    engine->state = &ebdState;
    UnlockFlashBlock(conn, family);
    if (!EcLoadTrimData(conn, 1)) {
        engine->conn = nullptr;
        return nullptr;
    }
    if (family.readsTimingMark) ebdState.hasTimingMark = ReadTimingMark(conn);
    FillOperations(engine);
    engine->destroy = Destroy;
    return engine;
}
