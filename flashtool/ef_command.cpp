/*
 * Drives the embedded flash controller through its address, data, command and control registers.
 * EfCommand enters command mode, loads the full address once, then for each byte moves the address
 * on and issues the command. Each command ends in WaitEfReady, so the next is not sent while one
 * still runs. The family record supplies the ready test and says whether a high address byte
 * exists, and the first failed register access ends the sequence with 0.
 */
#include "flashtool/ef_command.h"

#include "ecaccess/register_helpers.h"
#include "flashtool/ebd_engine.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

uint8_t AddressByte(uint32_t addr, int shift) {
    return static_cast<uint8_t>((addr >> shift) & 0xFF);
}

// Every address write is checked: a byte the controller never got would have the command erase,
// program or read somewhere else.
int StepAddress(FlashEngine* engine, uint32_t addr) {
    // The low byte changes at each step, the others only on a carry: a step to 0x1201 writes 01
    // alone, a step to 0x1200 writes 00 and then 12 to regEfAdrM.
    if (!WriteReg(engine->conn, engine->conn->map.regEfAdrL, AddressByte(addr, 0))) return 0;
    return EfCarryAddress(engine, addr);
}

int IssueAndWait(FlashEngine* engine, uint8_t cmd) {
    if (!WriteReg(engine->conn, engine->conn->map.regEfCmd, cmd)) return 0;
    return WaitEfReady(engine);
}

int ReadOne(FlashEngine* engine, uint8_t cmd, uint8_t* byte) {
    // The data register is read only after the ready wait has passed; on failure `byte` keeps its
    // old value.
    if (!IssueAndWait(engine, cmd)) return 0;
    return ReadReg(engine->conn, engine->conn->map.regEfData, byte);
}

int ProgramOne(FlashEngine* engine, uint8_t cmd, uint8_t byte) {
    if (!WriteReg(engine->conn, engine->conn->map.regEfData2, byte)) return 0;
    return IssueAndWait(engine, cmd);
}

int TransferOne(FlashEngine* engine, uint8_t cmd, uint8_t* byte, EfDir dir) {
    if (dir == EfDir::Read) return ReadOne(engine, cmd, byte);
    return ProgramOne(engine, cmd, *byte);
}

}  // namespace

int WaitEfReady(FlashEngine* engine) {
    EcConnection* conn = engine->conn;
    const EbdFamily& family = *EbdState(engine).family;
    uint16_t ctrl = conn->map.regEfCtrl;
    uint32_t start = plat::Seconds();
    uint8_t status = 0;
    for (;;) {
        if (!ReadReg(conn, ctrl, &status)) return 0;
        // Only the bits in the family's mask count. The status is tested before the clock, so a
        // controller that is ready on a late poll still succeeds.
        if ((status & family.readyMask) == family.readyValue) return 1;
        if (plat::Seconds() - start > kEfReadySeconds) break;
    }
    ReportError("WaitEfReady() timeout! [%04X] = %02X\n", ctrl, status);
    return 0;
}

int EfSelectAddress(FlashEngine* engine, uint32_t addr) {
    EcConnection* conn = engine->conn;
    if (!WriteReg(conn, conn->map.regEfAdrL, AddressByte(addr, 0))) return 0;
    if (!WriteReg(conn, conn->map.regEfAdrM, AddressByte(addr, 8))) return 0;
    if (!EbdState(engine).family->hasAdrH) return 1;
    return WriteReg(conn, conn->map.regEfAdrH, AddressByte(addr, 16));
}

int EfCarryAddress(FlashEngine* engine, uint32_t addr) {
    EcConnection* conn = engine->conn;
    // Relies on the address moving up without jumping over a multiple of 256. For 0x011300 only
    // the middle byte, 13, is written; for 0x020000 the middle byte 00 and then the high byte 02.
    if (AddressByte(addr, 0) != 0) return 1;
    if (!WriteReg(conn, conn->map.regEfAdrM, AddressByte(addr, 8))) return 0;
    if (AddressByte(addr, 8) != 0 || !EbdState(engine).family->hasAdrH) return 1;
    return WriteReg(conn, conn->map.regEfAdrH, AddressByte(addr, 16));
}

int EfCommand(FlashEngine* engine, uint8_t cmd, uint32_t addr, uint8_t* data, uint32_t count,
              EfDir dir) {
    EcConnection* conn = engine->conn;
    if (!WriteReg(conn, conn->map.regEfCtrl, EbdState(engine).cmdMode)) return 0;
    bool addressed = addr != kEfNoAddress;
    if (addressed && !EfSelectAddress(engine, addr)) return 0;
    if (count == 0 || dir == EfDir::None) return IssueAndWait(engine, cmd);
    for (uint32_t i = 0; i < count; ++i) {
        // The first byte's address was fully selected above, so stepping starts with the second.
        if (i > 0 && addressed && !StepAddress(engine, addr + i)) return 0;
        if (!TransferOne(engine, cmd, &data[i], dir)) return 0;
    }
    return 1;
}
