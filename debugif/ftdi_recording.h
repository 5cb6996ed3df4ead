// The debug interface's USB traffic in a recording of the run (platform/port_recording.h): every
// write to and read from an FTDI channel, one line each in the bench's USB trace format, in
// order with the port operations:
//
//   1250 usb-write FTVUX001A 9 bytes 80 02 0b 80 00 0b 80 08 0b
//   1520 usb-read FTVUX001A 2 bytes 50 12
//
// the channel named by the serial number its own info call gave (the adapter asks it when it
// opens a channel), else "dev" and the index it was opened at.
#pragma once

#include "debugif/ftdi_device.h"

namespace ftdi {

// Puts a recording provider in front of the one in use while a recording runs; nothing
// otherwise. InstallFtdiDevices(nullptr) takes it away.
void RecordUsbWhileRecording();

}  // namespace ftdi
