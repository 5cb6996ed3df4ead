// The EC-SMBus tunnel (_CONN_ECSMB): a second EC reached through its SMBus device (SMBD), which
// hangs on one of the SMBus buses of a first EC reached by an inner connection. Every register
// access to the second EC becomes a short series of SMBus transactions the first EC performs;
// the kinds differ only in how the first EC is made to perform one transaction:
//   kind 1: the tool drives one of the first EC's SMBus host controllers itself;
//   kind 2: a request block in the first EC's SRAM at 0xF900, started through 0xFF13 and EXTCMD;
//   kind 4: the same block at 0xF460, started through the SRAM byte 0xF32B.
// What all kinds share lives here: the record, the register-access protocol the second EC's
// SMBus device speaks (SetAdr, write commands 0x01 to 0x03, read command 0x80 + n), the move of
// that device to another address, and the builder a profile's row names.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"
#include "ecaccess/ecsmb_controller.h"

struct EcsmbTunnel;

// Protocol codes, the same in the mailboxes and in the host controllers. A transaction of n data
// bytes uses the byte form for n = 1, the word form for n = 2 and the block form above.
constexpr uint8_t kSmbWriteByte = 0x06;
constexpr uint8_t kSmbReadByte = 0x07;
constexpr uint8_t kSmbWriteWord = 0x08;
constexpr uint8_t kSmbReadWord = 0x09;
constexpr uint8_t kSmbWriteBlock = 0x0A;
constexpr uint8_t kSmbReadBlock = 0x0B;

uint8_t SmbWriteProtocol(int32_t n);
uint8_t SmbReadProtocol(int32_t n);

// The largest block an SMBus transaction carries, and so the largest chunk of any kind.
constexpr int32_t kSmbMaxBlock = 32;

// How one kind of tunnel has the first EC carry one SMBus transaction to the second EC's device
// at t->slaveAdr on t->busNo. Every operation returns non-zero on success; a failure has printed
// its line (the inner transport's, a time-out or a status error).
struct SmbTransactionOps {
    // One write transaction: `command`, then n data bytes (1 to maxChunk), the protocol by n.
    int (*Write)(EcsmbTunnel* t, uint8_t command, const uint8_t* data, int32_t n);
    // One read transaction: `command`, then n data bytes (1 to maxChunk) into `data`.
    int (*Read)(EcsmbTunnel* t, uint8_t command, uint8_t* data, int32_t n);
    // Makes the tunnel talk to `adr` from now on, once the device has been moved there: the
    // mailbox kinds set slaveAdr; kind 1 also writes its controller's slave-address register.
    int (*FollowSlaveAdr)(EcsmbTunnel* t, uint8_t adr);
    // Puts back what the kind changed on the first EC while it was open; non-zero when it could.
    // None when the kind changes nothing there (the mailboxes).
    int (*Restore)(EcsmbTunnel* t);
    // Data bytes per transaction: 8 on the SMB controller, 32 on FSMB and the mailboxes.
    int32_t maxChunk;
};

// The transport record of _CONN_ECSMB, one static record per kind, so one tunnel of each kind
// can be open at a time. `bus` is what the connection object holds (bus.ctx is the record).
struct EcsmbTunnel {
    EcBus bus;          // close, ReadRegs, WriteRegs, connType (_CONN_ECSMB while open)
    int32_t ecsmbKind;  // 1, 2 or 4
    // Moves the second EC's SMBus device to `adr` and makes the tunnel follow it; `ec2` is the
    // tunnel's own connection (its chip ID picks the SMBDADR register).
    int (*ChangeSlaveAdr)(void* ctx, uint8_t adr, const EcConnection* ec2);
    EcConnection* inner;  // the open connection to the first EC, not owned
    int32_t busNo;        // 0 to 3
    uint8_t slaveAdr;     // 8-bit form, e.g. 0xC0
    const SmbTransactionOps* ops;
    // Kind data.
    uint16_t sramBase;           // kinds 2 and 4: the mailbox in the first EC
    EcsmbController controller;  // kind 1: the host controller and the registers it saved
};

// Fills `t` for an open tunnel of `ops`' kind from `config` (inner, busNo, slaveAdr) and installs
// the record's operations; the kind's builder adds its own data and set-up.
void FillEcsmbTunnel(EcsmbTunnel* t, const ConnConfig& config, const SmbTransactionOps* ops);

// The register-access protocol over t's transactions, chunked by ops->maxChunk. Each is
// SetAdr(addr), the chunks, then SetAdr(0), whose result is not checked, so that the device's
// pointer is left at 0; the first failed transaction fails the whole (the pointer left where
// it is). A write's command is 1, 2 or 3 by the bytes still to write (3 for three or more); a
// read's is 0x80 + (chunk & 0x1F).
int SmbdSetAdr(EcsmbTunnel* t, uint16_t addr);
int SmbdReadRegs(EcsmbTunnel* t, uint32_t addr, uint8_t* buf, int32_t len);
int SmbdWriteRegs(EcsmbTunnel* t, uint32_t addr, const uint8_t* buf, int32_t len);

// The register of an EC that holds its SMBus device's address: 0xFD14 on 7B5x, else 0x1B14.
uint16_t SmbdAdrRegister(uint16_t chipId);

// The record's operations, shared by every kind.
int CloseEcsmbTunnel(void* ctx);
int EcsmbReadRegs(void* ctx, uint32_t addr, uint8_t* buf, int32_t len);
int EcsmbWriteRegs(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len);
int EcsmbChangeSlaveAdr(void* ctx, uint8_t adr, const EcConnection* ec2);

// The tunnel behind `conn`, or none when conn is not an open EC-SMBus tunnel.
EcsmbTunnel* EcsmbTunnelOf(EcConnection* conn);
// ChangeSlaveAdr on the tunnel behind `ec2`; 0 when ec2 is no tunnel.
int ChangeSlaveAdr(EcConnection* ec2, uint8_t adr);

// The builder a profile's _CONN_ECSMB row names: the tunnel of config.ecsmbKind over
// config.tunnelInner. A kind the program does not build prints one line and builds nothing.
EcBus* BuildEcsmbTunnel(const ConnConfig& config);
// The static records of every kind back to closed.
void ResetEcsmbTunnels();
