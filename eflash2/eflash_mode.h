// The EC's eflash mode: entered with 0xDC and the EC's acknowledge, left with 0xFC (0xFD for the
// customer mode of /wexo).
#pragma once

#include <cstdint>

namespace gorvi {

// The byte the EC firmware answers the enter command with once it is in eflash mode.
constexpr uint8_t kEflashModeAck = 0xFA;

constexpr uint8_t kCmdEnterEflash = 0xDC;
constexpr uint8_t kCmdLeaveEflash = 0xFC;
constexpr uint8_t kCmdLeaveEflashCustomer = 0xFD;

// Bytes read after the enter command while looking for the acknowledge.
constexpr int kAckReads = 10;

// 1, or 2 after /wexo: selects the leave command and the console set-up.
extern int customerMode;
// Print the step trace lines (/debug).
extern bool debugTrace;

// Set once the enter command has gone out, cleared when the leave command is sent.
bool InEflashMode();
void ResetEflashMode();

// False when the tool has ended: a time-out, or no acknowledge within kAckReads bytes. Either
// ending after the enter command went out sends the leave command and has status 1.
bool EnterEflashMode();
// Sends the leave command once; does nothing when eflash mode was not entered or already left.
void LeaveEflashMode();

}  // namespace gorvi
