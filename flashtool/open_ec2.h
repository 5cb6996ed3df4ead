// The second EC ("EC2") the flash tool reaches through the first EC's SMBus (/ecsmb bus adr):
// the kind-1 EC-SMBus tunnel opened as the second link of the tool's connection chain. EC2's
// SMBus device answers at 0xC0 after power-up; the run that asks for another address moves it
// there, and a later run (EC2 still powered) finds it there.
#pragma once

#include <cstdint>

#include "ecaccess/connection_chain.h"
#include "ecaccess/ec_connection.h"

constexpr uint8_t kEc2PowerUpAdr = 0xC0;

// Opens EC2 on the chain's first link with `tunnel` (kind, bus; its slaveAdr is replaced): first
// at 0xC0, silently when `target` differs, then at `target` if that failed; one opened at 0xC0 is
// moved to `target` when `move` says so (a run that only identifies leaves it where it answers).
// The tunnel, or none after the line that says why (the chain's second link then closed again).
EcConnection* OpenEc2(ConnectionChain* chain, const ConnConfig& tunnel, uint8_t target, bool move);
