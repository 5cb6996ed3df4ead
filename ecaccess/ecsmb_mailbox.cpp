// The request block, laid out as the register block of the ACPI SMBus host-controller interface:
//   S + 0 protocol, S + 1 status (bit 7 done, bits 4-0 the code), S + 2 slave address,
//   S + 3 command, S + 4 to S + 35 data, S + 36 byte count.
// Kind 2 starts the firmware with 0x08 in 0xFF13 and 0x20 + bus in EXTCMD (0xFF10); kind 4 with
// 0x80 + bus in the SRAM byte 0xF32B. Either way the firmware sets the done bit when it is
// through, and the code tells how the transaction went.
#include "ecaccess/ecsmb_mailbox.h"

#include <iterator>

#include "ecaccess/ecsmb_tunnel.h"
#include "ecaccess/register_helpers.h"
#include "ecaccess/smb_status.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kOffStatus = 1;
constexpr uint16_t kOffSlaveAdr = 2;
constexpr uint16_t kOffCommand = 3;
constexpr uint16_t kOffData = 4;
constexpr uint16_t kOffCount = 36;

constexpr uint8_t kDone = 0x80;
constexpr uint8_t kStatusCode = 0x1F;

// The bytes a failed transaction shows, as offsets from S.
constexpr uint16_t kDumpOffsets[] = {0, kOffStatus, kOffSlaveAdr, kOffCommand, kOffCount};

// The register or SRAM byte that starts the firmware, the value it gets (plus the bus number),
// and what must be written before it.
struct StartByte {
    uint16_t addr;
    uint8_t base;
    const char* dumpLine;  // the byte shown after the block on a failed transaction
};

struct MailboxKind {
    int32_t kind;
    uint16_t defaultBase;
    // Written in order; the last one starts the firmware.
    StartByte start[2];
    int startCount;
};

constexpr uint16_t kRegFF13 = 0xFF13;
constexpr uint16_t kRegExtCmd = 0xFF10;
constexpr uint16_t kSramF32B = 0xF32B;

// Kind 2: 0x08 to 0xFF13 (no bus number), then EXTCMD; kind 4: the SRAM byte alone.
constexpr MailboxKind kKinds[] = {
    {2, 0xF900, {{kRegFF13, 0x08, "FF13 = %02X\n"}, {kRegExtCmd, 0x20, "FF10 = %02X\n"}}, 2},
    {4, 0xF460, {{kSramF32B, 0x80, "F32B = %02X\n"}, {}}, 1},
};

// One record per kind, in the order of kKinds.
EcsmbTunnel records[std::size(kKinds)]{};

const MailboxKind* KindOf(int32_t ecsmbKind) {
    for (const MailboxKind& kind : kKinds) {
        if (kind.kind == ecsmbKind) return &kind;
    }
    return nullptr;
}

uint8_t StartValue(const MailboxKind& kind, int i, int32_t busNo) {
    // Only the byte that starts the firmware carries the bus number.
    if (i + 1 < kind.startCount) return kind.start[i].base;
    return static_cast<uint8_t>(kind.start[i].base + busNo);
}

// Shows the block and the start bytes as the first EC holds them; stops at a failed read, which
// printed its own line.
void DumpMailbox(EcsmbTunnel* t, const MailboxKind& kind) {
    uint16_t s = t->sramBase;
    for (uint16_t offset : kDumpOffsets) {
        uint8_t byte = 0;
        if (!ReadReg(t->inner, s + offset, &byte)) return;
        plat::Printf("%04X = %02X\n", static_cast<unsigned>(s + offset), byte);
    }
    for (int i = 0; i < kind.startCount; ++i) {
        uint8_t byte = 0;
        if (!ReadReg(t->inner, kind.start[i].addr, &byte)) return;
        plat::Printf(kind.start[i].dumpLine, byte);
    }
}

// Clears the status, starts the firmware and waits for the done bit; the code must be 0.
int MailboxStart(EcsmbTunnel* t) {
    const MailboxKind& kind = *KindOf(t->ecsmbKind);
    uint16_t s = t->sramBase;
    if (!WriteReg(t->inner, s + kOffStatus, 0x00)) return 0;
    for (int i = 0; i < kind.startCount; ++i) {
        if (!WriteReg(t->inner, kind.start[i].addr, StartValue(kind, i, t->busNo))) return 0;
    }
    uint8_t status = 0;
    bool timedOut = false;
    if (!WaitReg(t->inner, s + kOffStatus, kDone, kDone, &status, &timedOut)) {
        if (timedOut) plat::Printf("Wait SMB status done timeout!\n");
        return 0;
    }
    if ((status & kStatusCode) == 0) return 1;
    plat::Printf("SMB status error: %s\n", SmbStatusName(status));
    DumpMailbox(t, kind);
    return 0;
}

// Protocol, slave address and command: the head every request starts with.
int WriteHead(EcsmbTunnel* t, uint8_t protocol, uint8_t command) {
    uint16_t s = t->sramBase;
    return WriteReg(t->inner, s, protocol) && WriteReg(t->inner, s + kOffSlaveAdr, t->slaveAdr) &&
           WriteReg(t->inner, s + kOffCommand, command);
}

uint8_t Count(int32_t n) {
    return static_cast<uint8_t>(n);
}

int MailboxWrite(EcsmbTunnel* t, uint8_t command, const uint8_t* data, int32_t n) {
    uint16_t s = t->sramBase;
    if (!WriteHead(t, SmbWriteProtocol(n), command)) return 0;
    if (!WriteRegs(t->inner, s + kOffData, data, n)) return 0;
    if (!WriteReg(t->inner, s + kOffCount, Count(n))) return 0;
    return MailboxStart(t);
}

int MailboxRead(EcsmbTunnel* t, uint8_t command, uint8_t* data, int32_t n) {
    uint16_t s = t->sramBase;
    if (!WriteHead(t, SmbReadProtocol(n), command)) return 0;
    if (!WriteReg(t->inner, s + kOffCount, Count(n))) return 0;
    if (!MailboxStart(t)) return 0;
    return ReadRegs(t->inner, s + kOffData, data, n);
}

// The firmware addresses whatever the block names, so following a moved device is a new address
// in the next request.
int FollowSlaveAdr(EcsmbTunnel* t, uint8_t adr) {
    t->slaveAdr = adr;
    return 1;
}

constexpr SmbTransactionOps kMailboxOps{MailboxWrite, MailboxRead, FollowSlaveAdr, nullptr,
                                        kSmbMaxBlock};

}  // namespace

EcBus* BuildMailboxTunnel(const ConnConfig& config) {
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        if (kKinds[i].kind != config.ecsmbKind) continue;
        EcsmbTunnel* record = &records[i];
        FillEcsmbTunnel(record, config, &kMailboxOps);
        record->sramBase = config.sramBase ? config.sramBase : kKinds[i].defaultBase;
        return &record->bus;
    }
    plat::Printf("EC-SMBus tunnel kind %d has no mailbox.\n", static_cast<int>(config.ecsmbKind));
    return nullptr;
}

void ResetMailboxTunnels() {
    for (EcsmbTunnel& record : records)
        record = {};
}
