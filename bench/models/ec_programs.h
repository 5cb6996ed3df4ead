// The programs a first-vendor EC's 8051 runs, put on a chip together: the core with its reset bit
// and watchdog (mcu_core.h), the normal firmware's answers (ec_firmware.h), and on 7B5x the
// mask-ROM code (mask_rom_code.h), on 4F8x/4F9x the bootstrap code (bootstrap_code.h, which
// runs only when the flash holds it). The keyboard-controller and ACPI ports of the firmware sit
// on the board's port bus (kbc_ports.h); the board adds them.
//
// An EC is left safe when its 8051 is not held, it runs its normal firmware (not the mask-ROM or
// bootstrap code, and not nothing), and that firmware is neither stepped aside nor waiting for the
// end of a flash mode. UnsafeState() says what is not so; the same lines end the chip's
// Problems(), so a run that leaves the EC otherwise shows them in its summary.
//
//   bench::Board board;
//   bench::EcChip& ec = *board.AddIndexedEc(0x4F85);   // the board adds the programs
//   bench::InstallBootstrapCode(ec);                   // the flash now holds the bootstrap code
//   ... run the tool ...
//   EXPECT_TRUE(bench::LeftSafe(ec)) << bench::UnsafeState(ec)[0];
#pragma once

#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "bench/models/mcu_core.h"
#include "platform/virtual_clock.h"

namespace bench {

// Puts the core and the programs of `chip`'s family on the chip, which keeps them; the core
// already there if the chip has one. Null for plain memory. A 7B5x, 4F8x or 4F9x gets its
// embedded-flash controller first if it has none.
McuCore* AddEcPrograms(EcChip& chip, plat::VirtualClock& clock);

// What the chip's 8051 does now; an EC without the models reads as held by nothing and running
// nothing.
bool McuHeld(const EcChip& chip);
McuProgram RunningProgram(const EcChip& chip);
// Why the EC is not left safe, one line each; empty when it is.
std::vector<std::string> UnsafeState(const EcChip& chip);
inline bool LeftSafe(const EcChip& chip) {
    return UnsafeState(chip).empty();
}

}  // namespace bench
