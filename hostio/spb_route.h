// /spb on this machine: the transport the profile's row builds, and what the command line gives
// it. Windows' SPB driver knows where the EC's SMBus device is; on Linux the command line names
// the adapter and the device's address (/spb i2c_bus [slave_adr]).
#pragma once

#include "ecaccess/ec_connection.h"

EcBus* BuildSpb(const ConnConfig& config);
void ResetSpb();

// Whether /spb takes the adapter's number and the device's address (into config.busNo and
// config.slaveAdr).
extern const bool kSpbNamesAdapter;
// The help's lines for /spb.
extern const char kSpbHelp[];
