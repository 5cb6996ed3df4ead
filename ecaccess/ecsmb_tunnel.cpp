#include "ecaccess/ecsmb_tunnel.h"

#include <algorithm>

#include "ecaccess/access_profile.h"
#include "ecaccess/chip_family.h"
#include "ecaccess/ecsmb_mailbox.h"
#include "ecaccess/register_tunnel.h"
#include "platform/platform.h"

namespace {

// The SMBus commands of the register-access protocol.
constexpr uint8_t kCmdSetAdr = 0x00;
constexpr uint8_t kCmdRead = 0x80;
constexpr int32_t kLargestWriteCommand = 3;

struct EcsmbKindEntry {
    int32_t kind;
    TransportBuilder build;
    StateReset reset;
};

// The kinds this library builds and where each is made.
constexpr EcsmbKindEntry kEcsmbKinds[] = {
    {1, BuildRegisterTunnel, ResetRegisterTunnel},
    {2, BuildMailboxTunnel, ResetMailboxTunnels},
    {4, BuildMailboxTunnel, ResetMailboxTunnels},
};

EcsmbTunnel* Tunnel(void* ctx) {
    return static_cast<EcsmbTunnel*>(ctx);
}

uint8_t ByLength(int32_t n, uint8_t byte, uint8_t word, uint8_t block) {
    if (n == 1) return byte;
    if (n == 2) return word;
    return block;
}

int32_t ChunkOf(const EcsmbTunnel* t, int32_t remaining) {
    return std::min(remaining, t->ops->maxChunk);
}

}  // namespace

uint8_t SmbWriteProtocol(int32_t n) {
    return ByLength(n, kSmbWriteByte, kSmbWriteWord, kSmbWriteBlock);
}

uint8_t SmbReadProtocol(int32_t n) {
    return ByLength(n, kSmbReadByte, kSmbReadWord, kSmbReadBlock);
}

void FillEcsmbTunnel(EcsmbTunnel* t, const ConnConfig& config, const SmbTransactionOps* ops) {
    *t = EcsmbTunnel{};
    t->bus = EcBus{t, CloseEcsmbTunnel, EcsmbReadRegs, EcsmbWriteRegs, _CONN_ECSMB};
    t->ecsmbKind = config.ecsmbKind;
    t->ChangeSlaveAdr = EcsmbChangeSlaveAdr;
    t->inner = config.tunnelInner;
    t->busNo = config.busNo;
    t->slaveAdr = config.slaveAdr;
    t->ops = ops;
}

int SmbdSetAdr(EcsmbTunnel* t, uint16_t addr) {
    const uint8_t data[2] = {static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr & 0xFF)};
    return t->ops->Write(t, kCmdSetAdr, data, 2);
}

int SmbdReadRegs(EcsmbTunnel* t, uint32_t addr, uint8_t* buf, int32_t len) {
    if (!SmbdSetAdr(t, static_cast<uint16_t>(addr))) return 0;
    for (int32_t done = 0; done < len;) {
        int32_t chunk = ChunkOf(t, len - done);
        uint8_t command = static_cast<uint8_t>(kCmdRead | (chunk & 0x1F));
        if (!t->ops->Read(t, command, buf + done, chunk)) return 0;
        done += chunk;
    }
    SmbdSetAdr(t, 0);
    return 1;
}

int SmbdWriteRegs(EcsmbTunnel* t, uint32_t addr, const uint8_t* buf, int32_t len) {
    if (!SmbdSetAdr(t, static_cast<uint16_t>(addr))) return 0;
    for (int32_t done = 0; done < len;) {
        int32_t remaining = len - done;
        int32_t chunk = ChunkOf(t, remaining);
        uint8_t command = static_cast<uint8_t>(std::min(remaining, kLargestWriteCommand));
        if (!t->ops->Write(t, command, buf + done, chunk)) return 0;
        done += chunk;
    }
    SmbdSetAdr(t, 0);
    return 1;
}

uint16_t SmbdAdrRegister(uint16_t chipId) {
    return FamilyOf(chipId) == ChipFamily::F7B5x ? 0xFD14 : 0x1B14;
}

int CloseEcsmbTunnel(void* ctx) {
    EcsmbTunnel* t = Tunnel(ctx);
    int ok = 1;
    if (t->inner && t->ops && t->ops->Restore) ok = t->ops->Restore(t);
    t->inner = nullptr;
    t->slaveAdr = 0;
    t->bus.connType = 0;
    t->ecsmbKind = 0;
    return ok;
}

int EcsmbReadRegs(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    return SmbdReadRegs(Tunnel(ctx), addr, buf, len);
}

int EcsmbWriteRegs(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    return SmbdWriteRegs(Tunnel(ctx), addr, buf, len);
}

// The device may answer only at its new address once SMBDADR is written, so the SetAdr(0) that
// ends the write may fail, and says nothing: the read-back at the new address is what tells the
// move worked.
int EcsmbChangeSlaveAdr(void* ctx, uint8_t adr, const EcConnection* ec2) {
    EcsmbTunnel* t = Tunnel(ctx);
    uint16_t reg = SmbdAdrRegister(ec2->chipId);
    if (!SmbdSetAdr(t, reg) || !t->ops->Write(t, 1, &adr, 1)) return 0;
    const plat::OutputSink* shown = plat::MuteOutput();
    SmbdSetAdr(t, 0);
    plat::InstallOutput(shown);
    if (!t->ops->FollowSlaveAdr(t, adr)) return 0;
    uint8_t readBack = 0;
    if (!SmbdReadRegs(t, reg, &readBack, 1)) return 0;
    return readBack == adr ? 1 : 0;
}

EcsmbTunnel* EcsmbTunnelOf(EcConnection* conn) {
    if (!conn || !conn->bus || conn->bus->close != CloseEcsmbTunnel) return nullptr;
    return Tunnel(conn->bus->ctx);
}

int ChangeSlaveAdr(EcConnection* ec2, uint8_t adr) {
    EcsmbTunnel* t = EcsmbTunnelOf(ec2);
    if (!t) {
        plat::Printf("The EC is not reached through an EC-SMBus tunnel.\n");
        return 0;
    }
    return t->ChangeSlaveAdr(t, adr, ec2);
}

EcBus* BuildEcsmbTunnel(const ConnConfig& config) {
    for (const EcsmbKindEntry& entry : kEcsmbKinds) {
        if (entry.kind == config.ecsmbKind) return entry.build(config);
    }
    plat::Printf("EC-SMBus tunnel kind %d is not built in.\n", static_cast<int>(config.ecsmbKind));
    return nullptr;
}

void ResetEcsmbTunnels() {
    for (const EcsmbKindEntry& entry : kEcsmbKinds)
        entry.reset();
}
