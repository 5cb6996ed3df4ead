// The EC's eflash mode: entered with 0xDC and the EC's acknowledge, left with 0xFC (0xFD for the
// customer mode of /wexo) or by the EC's watchdog reset. Interrupts are held from just before the
// enter command until eflash mode has been left, so that Ctrl-C never leaves the EC in it.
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

// True from the enter command until eflash mode has been left: the EC may be in it.
bool InEflashMode();

// Sends the enter command and looks for the acknowledge. False when eflash mode was not
// reached. When the EC answered without the acknowledge it is still in normal mode and is owed
// nothing; when its answer never came it may be in eflash mode all the same, and InEflashMode()
// stays true so that the leave command goes out.
bool EnterEflashMode(bool debug);
// Sends the leave command when eflash mode was entered and not yet left, then lets held
// interrupts through. False when the leave command could not be sent.
bool LeaveEflashMode();
// The EC has taken the watchdog reset: it restarts in normal mode, and no leave command is owed.
void EflashModeEndedByReset();

}  // namespace gorvi
