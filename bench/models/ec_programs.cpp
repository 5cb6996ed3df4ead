/*
 * Fits an EC chip with the models of its 8051 and the programs it can run, then answers questions
 * about their state. AddEcPrograms() builds the objects, hands them to the chip with Keep(), calls
 * Attach() on the core and each program, and registers the programs with the core. The query
 * functions hold no state: they look the core and the firmware up on the chip at each call, so a
 * chip without them still gets an answer.
 */
#include "bench/models/ec_programs.h"

#include <memory>

#include "bench/models/bootstrap_code.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_firmware.h"
#include "bench/models/mask_rom_code.h"

namespace bench {
namespace {

// Masks off the low digit, so 0x7B50 to 0x7B5F match: 0x7B52 gives 0x7B50, while 0x7B60 stays as
// it is and fails.
bool Is7B5x(uint16_t chipId) {
    return (chipId & 0xFFF0) == 0x7B50;
}

}  // namespace

// Claims go core, firmware, then the code, so that the chip lists their problems in that order.
McuCore* AddEcPrograms(EcChip& chip, plat::VirtualClock& clock) {
    // A repeated call ends here, so a chip never gets a second core or a second set of programs.
    if (auto* present = chip.FindRegisters<McuCore>()) return present;
    if (chip.IsPlainMemory()) return nullptr;
    McuCore& core = chip.Keep(std::make_unique<McuCore>(clock, chip));
    core.Attach();
    auto& firmware = chip.Keep(std::make_unique<NormalFirmware>(clock, chip, core));
    firmware.Attach();
    const bool maskRom = Is7B5x(chip.ChipId());
    const bool bootstrap = BootstrapCode::FamilyHasIt(chip.ChipId());
    EbdFlashController* flash = maskRom || bootstrap ? AddEbdFlashController(chip, clock) : nullptr;
    if (flash && maskRom) {
        auto& rom = chip.Keep(std::make_unique<MaskRomCode>(clock, chip, core, *flash));
        rom.Attach();
        core.AddCode(rom);
    }
    if (flash && bootstrap) {
        auto& code = chip.Keep(std::make_unique<BootstrapCode>(clock, chip, core, *flash));
        code.Attach();
        core.AddCode(code);
    }
    core.AddCode(firmware);
    return &core;
}

bool McuHeld(const EcChip& chip) {
    const McuCore* core = chip.FindRegisters<McuCore>();
    return core && core->Held();
}

McuProgram RunningProgram(const EcChip& chip) {
    const McuCore* core = chip.FindRegisters<McuCore>();
    return core ? core->Running() : McuProgram::None;
}

std::vector<std::string> UnsafeState(const EcChip& chip) {
    std::vector<std::string> lines;
    if (const McuCore* core = chip.FindRegisters<McuCore>()) lines = core->UnsafeState();
    if (const NormalFirmware* firmware = chip.FindRegisters<NormalFirmware>()) {
        for (const std::string& line : firmware->UnsafeState())
            lines.push_back(line);
    }
    return lines;
}

}  // namespace bench
