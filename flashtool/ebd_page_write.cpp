#include "flashtool/ebd_page_write.h"

#include <algorithm>

#include "ecaccess/register_helpers.h"
#include "flashtool/ebd_engine.h"
#include "flashtool/ebd_timing.h"
#include "flashtool/ef_command.h"

namespace {

// 4F8x and 4F9x: a write here ends a streamed page load.
constexpr uint16_t kRegStreamEnd = 0x102F;
constexpr uint8_t kStreamEnd = 0x01;

uint8_t LowByte(uint32_t addr) {
    return static_cast<uint8_t>(addr & 0xFF);
}

// One stream command, then the bytes one after another into the same data register.
int StreamPage(EcConnection* conn, uint32_t addr, const uint8_t* bytes, uint32_t count) {
    const RegisterMap& map = conn->map;
    if (!WriteReg(conn, map.regEfAdrL, LowByte(addr))) return 0;
    if (!WriteReg(conn, map.regEfCmd, kEfCmdPageStream)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!WriteReg(conn, map.regEfData2, bytes[i])) return 0;
    }
    return WriteReg(conn, kRegStreamEnd, kStreamEnd);
}

// Address, byte and latch command for every byte of the piece.
int LatchPage(EcConnection* conn, uint32_t addr, const uint8_t* bytes, uint32_t count) {
    const RegisterMap& map = conn->map;
    for (uint32_t i = 0; i < count; ++i) {
        if (!WriteReg(conn, map.regEfAdrL, LowByte(addr + i))) return 0;
        if (!WriteReg(conn, map.regEfData2, bytes[i])) return 0;
        if (!WriteReg(conn, map.regEfCmd, kEfCmdProgramByte)) return 0;
    }
    return 1;
}

// One piece inside one page: open the page load, load, program, wait.
int ProgramPiece(FlashEngine* engine, uint32_t addr, const uint8_t* bytes, uint32_t count) {
    EcConnection* conn = engine->conn;
    if (!WriteReg(conn, conn->map.regEfCmd, kEfCmdPageLoad)) return 0;
    bool streams = EbdState(engine).family->pageLoad == EbdPageLoad::Stream;
    int loaded =
        streams ? StreamPage(conn, addr, bytes, count) : LatchPage(conn, addr, bytes, count);
    if (!loaded) return 0;
    if (!WriteReg(conn, conn->map.regEfCmd, kEfCmdProgramPage)) return 0;
    return WaitEfReady(engine);
}

// Command mode and the address bits above the page's low byte.
int SelectPageAddress(FlashEngine* engine, uint32_t addr) {
    EcConnection* conn = engine->conn;
    const RegisterMap& map = conn->map;
    if (!WriteReg(conn, map.regEfCtrl, EbdState(engine).cmdMode)) return 0;
    if (EbdState(engine).family->hasAdrH &&
        !WriteReg(conn, map.regEfAdrH, static_cast<uint8_t>((addr >> 16) & 0xFF))) {
        return 0;
    }
    return WriteReg(conn, map.regEfAdrM, static_cast<uint8_t>((addr >> 8) & 0xFF));
}

int ProgramPieces(FlashEngine* engine, uint32_t addr, const uint8_t* buf, uint32_t len) {
    uint32_t stride = engine->conn->map.efPageStride;
    while (len > 0) {
        uint32_t piece = std::min(stride - addr % stride, len);
        if (!ProgramPiece(engine, addr, buf, piece)) return 0;
        addr += piece;
        buf += piece;
        len -= piece;
        if (len > 0 && !EfCarryAddress(engine, addr)) return 0;
    }
    return 1;
}

}  // namespace

int EbdPageWrite(FlashEngine* engine, uint32_t addr, const uint8_t* buf, uint32_t len) {
    if (engine->conn->map.efPageStride == 0) return 0;
    if (!SelectPageAddress(engine, addr)) return 0;
    TimingFrame timing = SaveSetProgramTiming(engine);
    int programmed = timing.Ok() && ProgramPieces(engine, addr, buf, len);
    RestoreTimingFrame(engine, timing);
    return programmed;
}
