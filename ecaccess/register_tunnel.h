// The kind-1 EC-SMBus tunnel: the tool drives one of the first EC's SMBus host controllers
// itself (SMB, or FSMB on 4F8x and 4F9x), which it sets up at open and puts back at close. Two
// forms, picked by the program's profile through the builder its row names:
//   BuildRegisterTunnel: each set-up register is rewritten only when it does not hold its value
//     yet, and only the registers so rewritten are put back;
//   BuildSaveAllRegisterTunnel (the flash tool's): every register is read first and then written,
//     and the close writes every one of them back; its waits poll on their own.
// While either is open the first EC's controller (and pins) are the tool's, so an interrupt
// (Ctrl-C) waits for the close that puts them back.
#pragma once

#include "ecaccess/ec_connection.h"

EcBus* BuildRegisterTunnel(const ConnConfig& config);
void ResetRegisterTunnel();

// Builds kind 1 only: the flash tool reaches its second EC through no other kind.
EcBus* BuildSaveAllRegisterTunnel(const ConnConfig& config);
void ResetSaveAllRegisterTunnel();
