#include "ecaccess/smb_host_transaction.h"

#include "ecaccess/ecsmb_tunnel.h"
#include "ecaccess/register_helpers.h"
#include "ecaccess/smb_host_design.h"
#include "ecaccess/smb_status.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kDone = 0x80;
constexpr uint8_t kStatusCode = 0x1F;
constexpr int kDumpedRegisters = 16;

const SmbHostDesign& Design(const EcsmbTunnel* t) {
    return *t->controller.design;
}

uint16_t At(const EcsmbTunnel* t, uint8_t offset) {
    return static_cast<uint16_t>(t->controller.base + offset);
}

// The sixteen registers as the first EC holds them, read one by one; a failed read ends the
// line there (the inner transport said why).
void DumpRegisters(EcsmbTunnel* t) {
    uint16_t from = At(t, Design(t).dumpFrom);
    plat::Printf("Dumping regs %04X:\n", static_cast<unsigned>(from));
    for (int i = 0; i < kDumpedRegisters; ++i) {
        uint8_t byte = 0;
        if (!ReadReg(t->inner, from + i, &byte)) break;
        plat::Printf("%02X ", byte);
    }
    plat::Printf("\n");
}

void ReportStatusError(EcsmbTunnel* t, uint8_t status) {
    const SmbHostDesign& design = Design(t);
    if (design.errorShowsCode) {
        plat::Printf(design.statusError, status & kStatusCode, SmbStatusName(status));
    } else {
        plat::Printf(design.statusError, SmbStatusName(status));
    }
    DumpRegisters(t);
}

// The copy's wait for the done bit, then the code: 0 is success.
int WaitDone(EcsmbTunnel* t) {
    uint8_t status = 0;
    if (!t->controller.wait(t, At(t, Design(t).status), kDone, &status)) return 0;
    if ((status & kStatusCode) == 0) return 1;
    ReportStatusError(t, status);
    return 0;
}

// Count and command, the head of every request.
int WriteHead(EcsmbTunnel* t, uint8_t command, int32_t n) {
    const SmbHostDesign& design = Design(t);
    return WriteReg(t->inner, At(t, design.count), static_cast<uint8_t>(n & 0x1F)) &&
           WriteReg(t->inner, At(t, design.command), command);
}

int Start(EcsmbTunnel* t, uint8_t protocol) {
    return WriteReg(t->inner, At(t, Design(t).protocol), protocol);
}

SavedRegister* SavedAt(EcsmbTunnel* t, uint16_t reg) {
    EcsmbController& c = t->controller;
    for (uint8_t i = 0; i < c.savedCount; ++i) {
        if (c.saved[i].reg == reg) return &c.saved[i];
    }
    return nullptr;
}

}  // namespace

int SmbHostWrite(EcsmbTunnel* t, uint8_t command, const uint8_t* data, int32_t n) {
    if (!WriteHead(t, command, n)) return 0;
    if (!WriteRegs(t->inner, At(t, Design(t).data), data, n)) return 0;
    if (!Start(t, SmbWriteProtocol(n))) return 0;
    return WaitDone(t);
}

int SmbHostRead(EcsmbTunnel* t, uint8_t command, uint8_t* data, int32_t n) {
    if (!WriteHead(t, command, n)) return 0;
    if (!Start(t, SmbReadProtocol(n))) return 0;
    if (!WaitDone(t)) return 0;
    return ReadRegs(t->inner, At(t, Design(t).data), data, n);
}

int SmbHostFollowSlaveAdr(EcsmbTunnel* t, uint8_t adr) {
    uint16_t reg = At(t, Design(t).slaveAdr);
    if (!WriteReg(t->inner, reg, adr)) return 0;
    SavedRegister* saved = SavedAt(t, reg);
    if (saved && static_cast<uint8_t>(saved->word) != adr) saved->word |= kRegModified;
    t->slaveAdr = adr;
    return 1;
}
