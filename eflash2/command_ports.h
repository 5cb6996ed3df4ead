// The EC's command ports as gorvi drives them: polled waits on the status bits, command bytes
// out, data bytes in, the end-of-run commands and the start-up checks of the port pair.
#pragma once

#include <cstdint>

namespace gorvi {

// The port pair in use. statusPort and commandPort always hold the same number.
struct PortSet {
    uint8_t dataPort;
    uint8_t statusPort;
    uint8_t commandPort;
};

constexpr PortSet kPorts6266{0x62, 0x66, 0x66};
constexpr PortSet kPorts686C{0x68, 0x6C, 0x6C};

extern PortSet ports;
void ResetPorts();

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

// Each wait ends the tool with status 1 on its time-out and then returns false, as it does when
// the tool has already ended.
bool WaitIbe();
bool WaitObf();
bool WaitKbcIbe();

bool send_EC_cmd(uint8_t command);
// The byte at the data port once it is there; check ToolEnded() after it.
uint8_t Read_EC_data();

// Shuts the system down: 0x59 on the command port, 0xF9 on the data port.
bool SendShutdown();
// Re-enables the keyboard interface after an EC reset.
bool EnableKeyboardInterface();

// False (and the tool ended with status 1) when no EC answers at the chosen pair.
bool CheckPorts();
// Reads and drops stale bytes in the EC's output buffer.
bool DrainOutput();

}  // namespace gorvi
