// One SMBus transaction carried out by the first EC's host controller (SMB or FSMB), as a
// kind-1 tunnel drives it: count, command, data and protocol written through the inner
// connection, the copy's wait for the done bit, then the status code checked and, for a read,
// the data window read.
#pragma once

#include <cstdint>

struct EcsmbTunnel;

int SmbHostWrite(EcsmbTunnel* t, uint8_t command, const uint8_t* data, int32_t n);
int SmbHostRead(EcsmbTunnel* t, uint8_t command, uint8_t* data, int32_t n);
// Points the controller at `adr` (its slave-address register) and makes the tunnel use it. A
// saved slave-address register stays saved with its first byte, so the close puts that back.
int SmbHostFollowSlaveAdr(EcsmbTunnel* t, uint8_t adr);
