// The mailbox tunnels (kinds 2 and 4): the tool writes an SMBus request into the first EC's SRAM
// and the first EC's firmware carries it out, marking the block done with a status code.
#pragma once

#include "ecaccess/ec_connection.h"

// Kind 2 at config.sramBase (0xF900 when none), kind 4 at config.sramBase (0xF460 when none).
// Fills the kind's record; no bus traffic, so it fails only on a kind that is no mailbox's.
EcBus* BuildMailboxTunnel(const ConnConfig& config);
void ResetMailboxTunnels();
