// Putting an EC's 8051 and its programs on a bench board: the chip's side (ec_programs.h) and the
// keyboard-controller and ACPI ports its normal firmware answers on (kbc_ports.h).
#pragma once

#include <string>

#include "bench/harness/board.h"
#include "bench/models/mcu_core.h"

namespace bench {

// Gives `ec` (on `board`) its 8051 and programs, and the ports 0x60, 0x62, 0x64 and 0x66 when all
// four are free. A board's first EC takes them; a further EC has its programs without ports.
// Null for plain memory.
McuCore* AddEcFirmware(Board& board, EcChip& ec);

// Why a first-vendor EC cannot join `board`: one line when a device other than an EC's ports
// (the second vendor's EC) holds some of ports 0x60-0x66; empty when none does.
std::string KbcPortClash(Board& board);

}  // namespace bench
