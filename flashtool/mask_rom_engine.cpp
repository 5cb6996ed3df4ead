// The mask-ROM engine: the 7B5x's mask-ROM code, started by the host, erases, programs and reads
// the embedded flash for it through the RAM buffers at 0x8000 and 0x8100.
#include "ecaccess/chip_family.h"
#include "ecaccess/register_helpers.h"
#include "flashtool/flash_engine.h"
#include "flashtool/ram_buffer.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kDataBase = 0x8000;
constexpr uint16_t kCommandBase = 0x80F0;

// The start: bit 0 of 0xF012 set and bit 0 of 0xF011 cleared while the 8051 is held; once it
// runs, the code answers with bits 0-1 of 0xF012 set and bit 0 of 0xF011 clear.
constexpr uint16_t kRegStart = 0xF012;
constexpr uint16_t kRegStart2 = 0xF011;

constexpr uint32_t kChipEraseSettleMs = 200;
constexpr uint32_t kStopSettleMs = 150;
constexpr int kStopTries = 3;

struct RegWrite {
    uint16_t addr;
    uint8_t value;
};
// The stop: with the 8051 held, a watchdog reset that restarts the chip's own firmware.
constexpr RegWrite kStop7B5x[] = {{0xF00E, 0x00}, {0xFE82, 0x00}, {0xFE83, 0x10}, {0xFE80, 0x03}};
constexpr RegWrite kStopOther[] = {{0xFE83, 0xC0}, {0xFE80, 0x01}};

FlashEngine maskEngine{};
RamBufferState maskState{};

template <size_t N>
void WriteSequence(EcConnection* conn, const RegWrite (&seq)[N]) {
    for (const RegWrite& w : seq) {
        if (!WriteReg(conn, w.addr, w.value)) return;
    }
}

// The watchdog reset is over once the chip has let its 8051 go again.
bool Released(EcConnection* conn) {
    uint8_t reset = 0;
    return ReadReg(conn, conn->map.regMcuReset, &reset) && !(reset & 0x01);
}

// Also the way back after a start that failed once the 8051 was held: the watchdog reset puts
// the chip's own firmware back whatever state the start left. The reset is looked for afterwards:
// with the write that fires it lost or garbled on its way, the 8051 would stay held and the EC
// run nothing, so the stop is made again.
void StopCode(EcConnection* conn) {
    for (int i = 0; i < kStopTries; ++i) {
        Hold8051(conn);
        if (FamilyOf(conn->chipId) == ChipFamily::F7B5x)
            WriteSequence(conn, kStop7B5x);
        else
            WriteSequence(conn, kStopOther);
        plat::SleepMs(kStopSettleMs);
        if (Released(conn)) return;
    }
}

int StartCode(EcConnection* conn) {
    uint8_t start = 0;
    uint8_t start2 = 0;
    if (!ReadReg(conn, kRegStart, &start) || !ReadReg(conn, kRegStart2, &start2)) return 0;
    if (!Hold8051(conn)) {
        Release8051(conn);
        return 0;
    }
    int started = WriteReg(conn, kRegStart, start | 0x01) &&
                  WriteReg(conn, kRegStart2, start2 & ~0x01) && Release8051(conn) &&
                  WaitReg(conn, kRegStart, 0x03, 0x03, nullptr) &&
                  WaitReg(conn, kRegStart2, 0x01, 0x00, nullptr);
    if (!started) StopCode(conn);
    return started;
}

void Destroy(FlashEngine* engine) {
    if (maskState.ready) StopCode(engine->conn);
    maskState.ready = 0;
    engine->conn = nullptr;
}

int ChipErase(FlashEngine* engine) {
    int b = GetReadyRam(engine, kAnyRam);
    if (b < 0) return 0;
    if (!WriteRamCommand(engine, b, 0, RamFlashSize(engine), kRamCmdChipErase)) return 0;
    if (GetReadyRam(engine, b) != b) return 0;
    plat::SleepMs(kChipEraseSettleMs);
    return 1;
}

}  // namespace

FlashEngine* CreateMaskRomEngine(EcConnection* conn) {
    FlashEngine* engine = &maskEngine;
    *engine = {};
    BaseEngineInit(engine, conn);
    maskState = {RamCode::MaskRom, kDataBase, kCommandBase, 0, 0, {}};
    engine->state = &maskState;
    if (!StartCode(conn)) {
        Destroy(engine);
        return nullptr;
    }
    maskState.ready = 1;
    FillRamOperations(engine, Destroy, ChipErase);
    return engine;
}
