// The EC's command ports as gorvi drives them: polled waits on the status bits, command bytes
// out, data bytes in, the end-of-run commands and the start-up checks of the port pair. Every
// wait that runs out prints its line and returns false, and so does everything built on it.
#pragma once

#include <cstdint>

namespace gorvi {

constexpr uint16_t kKbcPort = 0x64;  // keyboard-controller status (read) and command (write)

// The status byte at statusPort and at the keyboard controller.
constexpr uint8_t kStatusObf = 0x01;  // a byte waits at the data port
constexpr uint8_t kStatusIbf = 0x02;  // the controller has not taken the last byte yet

// Status reads a wait makes before it gives up.
constexpr uint16_t kPollLimit = 20000;

// EC commands of the end of a run.
constexpr uint8_t kCmdWatchdogReset = 0xFE;
constexpr uint8_t kCmdWatchdogShutdown = 0xFB;
constexpr uint8_t kCmdShutdown = 0x59;
constexpr uint8_t kShutdownConfirm = 0xF9;  // to the data port after kCmdShutdown
constexpr uint8_t kKbcEnableKeyboard = 0xAE;

// How long an EC may take to start its watchdog reset, and to come back from it.
constexpr uint32_t kResetStartUs = 1000000;
constexpr uint32_t kResetWaitUs = 5000000;

bool WaitIbe();
bool WaitObf();
bool WaitKbcIbe();

bool send_EC_cmd(uint8_t command);
// The byte at the data port once it is there.
bool Read_EC_data(uint8_t* value);

// Shuts the system down: 0x59 on the command port, 0xF9 on the data port.
bool SendShutdown();
// Re-enables the keyboard interface after an EC reset.
bool EnableKeyboardInterface();
// After the watchdog reset command: waits, for kResetStartUs at most, until the EC goes away
// (its ports read 0xFF while it restarts), which shows that it took the reset.
bool WaitEcGone();
// Then waits, for kResetWaitUs at most, until the EC takes bytes again.
bool WaitEcBack();

// False when no EC answers at the chosen pair: the message, then one key.
bool CheckPorts();
// Reads and drops stale bytes in the EC's output buffer.
bool DrainOutput();

}  // namespace gorvi
