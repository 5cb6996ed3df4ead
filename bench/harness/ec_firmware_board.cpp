/*
 * Gives an EC its 8051 and programs, then claims the keyboard-controller and ACPI ports for its
 * normal firmware, taking all of them or none.
 */
#include "bench/harness/ec_firmware_board.h"

#include <memory>

#include "bench/models/ec_firmware.h"
#include "bench/models/ec_programs.h"
#include "bench/models/kbc_ports.h"

namespace bench {
namespace {

bool PortsFree(Board& board) {
    for (uint16_t port : KbcPorts::kPorts) {
        if (!board.Bus().IsFree(port, 1)) return false;
    }
    return true;
}

}  // namespace

McuCore* AddEcFirmware(Board& board, EcChip& ec) {
    McuCore* core = AddEcPrograms(ec, board.Clock());
    if (!core || !PortsFree(board)) return core;
    NormalFirmware& firmware = *ec.FindRegisters<NormalFirmware>();
    auto* ports = board.Add(std::make_unique<KbcPorts>(board.Clock(), *core, firmware),
                            KbcPorts::kPorts[0], 1);
    // The ports are not adjacent, so the one device claims them singly; PortsFree has already
    // ruled out a refusal.
    for (size_t i = 1; i < KbcPorts::kPorts.size(); ++i)
        board.AddPorts(ports, KbcPorts::kPorts[i], 1);
    return core;
}

std::string KbcPortClash(Board& board) {
    // Ports held by an earlier EC's KbcPorts are no clash: the new EC goes without them.
    if (board.Find<KbcPorts>() || PortsFree(board)) return {};
    return "ports 60, 62, 64 and 66 (keyboard controller, ACPI EC) are held by another device: a "
           "board carries one EC on them";
}

}  // namespace bench
