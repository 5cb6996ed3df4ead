// The one FTDI adapter all SMBus-device connections over FTDI I2C (_CONN_SMBD_FTI2C) share: the
// first connection opens it, each one counts itself as a user, and the last one to close closes
// it (the program's exit closes it too, should it still be open). From its open to its close
// interrupts (Ctrl-C) are held, so that an interrupted run closes the adapter, and gives the
// channel back to the system, before it ends.
#pragma once

#include "debugif/ftdi_adapter.h"

// The shared adapter (smbdAdapter), open while SmbdUsers() > 0.
CMyFtI2c& SmbdAdapter();
int SmbdUsers();

// Counts one more user; the first opens the adapter on the board of `serial` (or the first
// suitable one). 0 after the adapter's line when that open failed, with the use taken back.
int AcquireSmbdAdapter(const char* serial);
// Takes one use back; the last closes the adapter.
void ReleaseSmbdAdapter();

// No user and the adapter closed, as at the start of a process: every program entry calls it. A
// handle a previous run left open belongs to a machine that is gone and is forgotten, not closed.
void ResetSmbdAdapter();
