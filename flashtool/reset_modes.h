// The reset modes (/r0 to /r3): how the firmware running on the EC is stopped or asked to step
// aside before its flash is rewritten, and let go again afterwards.
//   0  "disable WDT": the watchdog set to a safe value and the 8051 held in reset;
//   1  the firmware asked through 0xFF01 (0x02, answered 0x82), then the 8051 held;
//   2  KBC command 0xD8, answered with 0x02 in 0xF710, then the 8051 held;
//   3  KBC commands 0x8E and 0x9C (the 8051 keeps running), 0x8F at the end.
// The reset modes hold the 8051 through 0xFF14 on every family.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

constexpr int32_t kNoResetMode = -1;

// How far a mode's entry got, so that its exit undoes that and nothing more.
struct ResetEntry {
    int32_t mode;
    bool asked;     // the firmware was sent the mode's request (0xFF01, or a KBC command)
    bool held;      // the 8051's hold was written
    bool complete;  // every step of the entry succeeded
};

// False when a step failed (after its line, where the step has one); `entry` tells how far it
// got either way.
int EnterResetMode(EcConnection* conn, int32_t mode, ResetEntry* entry);
// Mode 3's register settings on the connection the flash work uses; others succeed at once.
int ResetModeExtras(EcConnection* conn, int32_t mode);
// Lets the firmware run again as far as the entry had stepped it aside; errors are not reported.
void ExitResetMode(EcConnection* conn, const ResetEntry& entry);

// Waits for the keyboard controller's input buffer to empty (port 0x64, bit 1 clear).
int WaitKbcInput();
