#include "tests/console/pattern_board.h"

#include <vector>

#include "console/kavrin_access.h"
#include "debugif/ftdi_device.h"

namespace console_test {

void FillPattern(bench::EcChip& chip) {
    std::vector<uint16_t> keep(chip.ReadOnlyRegisters().begin(), chip.ReadOnlyRegisters().end());
    keep.insert(keep.end(), {bench::EcChip::kRegIdHide, bench::EcChip::kRegIdHide2});
    std::vector<uint8_t> kept;
    for (uint16_t addr : keep)
        kept.push_back(chip.Peek(addr));
    for (uint32_t addr = 0; addr < bench::EcChip::kSpaceSize; ++addr)
        chip.Memory()[addr] = PatternByte(addr);
    for (size_t i = 0; i < keep.size(); ++i)
        chip.Poke(keep[i], kept[i]);
}

std::unique_ptr<bench::Board> PatternBoard(uint16_t chipId) {
    auto board = std::make_unique<bench::Board>();
    FillPattern(*board->AddIndexedEc(chipId));
    return board;
}

std::unique_ptr<bench::Board> MakeDebugBoard(uint16_t chipId, bench::VuxBus bus,
                                             const bench::FtdiChipSetup& chip) {
    auto board = PatternBoard(chipId);
    bench::EcChip& ec = board->Ec();
    ec.Poke(kReg1437, kReg1437Value);
    bench::AddVuxAdapter(*board, ec, {.bus = bus, .chip = chip});
    return board;
}

DebugBoard::DebugBoard(uint16_t chipId, bench::VuxBus bus, const bench::FtdiChipSetup& chip)
    : owner(MakeDebugBoard(chipId, bus, chip)),
      board(*owner),
      ec(&board.Ec()),
      adapter(bench::VuxAdapterOf(board)) {}

OpenDebugBoard::OpenDebugBoard(uint16_t chipId, bench::VuxBus bus) : rig(chipId, bus) {
    ResetEcAccessState(kKavrinAccess);
    rig.board.Install();
    ftdi::InstallFtdiDevices(&rig.board.FtdiDevices().Ops());
    ConnConfig config{};
    config.i2cAdr = 0xC8;
    conn = OpenConnection(bus == bench::VuxBus::I2c ? _CONN_VUX_FTI2C : _CONN_VUX_FTSPI, config);
}

OpenDebugBoard::~OpenDebugBoard() {
    if (conn) CloseConnection(conn);
    ftdi::InstallFtdiDevices(nullptr);
    rig.board.Uninstall();
    ResetEcAccessState(kKavrinAccess);
}

}  // namespace console_test
