/*
 * Fits simulated SPI flash to an EC and ties its contents to the board's saved state. Adding a
 * flash first finds the EC on the board, then checks that the chip can have an SPI host, then
 * creates the host or reuses the one present, and finally persists the storage under a name built
 * from the EC's index, chip id and part.
 */
#include "bench/harness/spi_flash_board.h"

#include <cctype>
#include <cstdio>

#include "bench/models/ebd_flash_controller.h"

namespace bench {
namespace {

constexpr uint16_t kEmbeddedFlashFamilies[] = {0x4F70, 0x4F80, 0x4F90, 0x6E00, 0x7B50};

std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

bool Claims(const EbdFlashLayout& ebd, uint16_t reg) {
    // Registers a layout lacks are marked kNoRegister and skipped, so the marker never counts as a
    // claimed address.
    for (uint16_t r : {ebd.ctrl, ebd.cmd, ebd.adrL, ebd.adrM, ebd.adrH, ebd.data, ebd.data2}) {
        if (r != EbdFlashLayout::kNoRegister && r == reg) return true;
    }
    return false;
}

std::optional<size_t> IndexOf(Board& board, const EcChip& ec) {
    for (size_t i = 0; i < board.EcCount(); ++i) {
        // Matches by address rather than chip id, since two ECs on a board may have the same id.
        if (&board.Ec(i) == &ec) return i;
    }
    return std::nullopt;
}

}  // namespace

bool KeepsFirmwareInSpiFlash(uint16_t chipId) {
    for (uint16_t family : kEmbeddedFlashFamilies) {
        // The low four bits are ignored, so 0x4F85 falls in family 0x4F80 and returns false.
        if ((chipId & 0xFFF0) == family) return false;
    }
    return true;
}

bool CanCarrySpiHost(uint16_t chipId, std::string& error) {
    std::optional<EbdFlashLayout> ebd = EbdFlashController::LayoutOf(chipId);
    // A chip without an embedded-flash layout has nothing to collide with; otherwise one shared
    // register is enough to refuse.
    if (!ebd) return true;
    const SpiHostLayout spi = SpiHost::LayoutOf(chipId);
    for (uint16_t reg : {spi.dataIn, spi.dataOut, spi.control}) {
        if (!Claims(*ebd, reg)) continue;
        error = "EC " + Hex4(chipId) + " has no SPI host: its embedded-flash registers take " +
                Hex4(spi.dataIn) + "-" + Hex4(spi.control);
        return false;
    }
    return true;
}

SpiHost* PutSpiFlash(EcChip& ec, plat::VirtualClock& clock, std::unique_ptr<SpiFlash> flash,
                     std::string& error) {
    if (ec.IsPlainMemory()) {
        error = "plain memory has no SPI host";
        return nullptr;
    }
    if (!CanCarrySpiHost(ec.ChipId(), error)) return nullptr;
    // An EC keeps a single SPI host: a later call swaps the flash in it instead of attaching a
    // second host to the same registers.
    if (SpiHost* present = ec.FindRegisters<SpiHost>()) {
        present->SetFlash(std::move(flash));
        return present;
    }
    // The EC takes ownership of the host, so the returned pointer is borrowed from it.
    auto& host = ec.Keep(
        std::make_unique<SpiHost>(clock, SpiHost::LayoutOf(ec.ChipId()), std::move(flash)));
    host.AttachTo(ec);
    return &host;
}

std::string SpiFlashStateName(size_t ecIndex, uint16_t chipId, const SpiFlashPart& part) {
    std::string name = part.name;
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char lead[32];
    std::snprintf(lead, sizeof lead, "ec%zu-%04x-spi-", ecIndex, chipId);
    // Index 0, chip id 0x1234 and part "AB12" give "ec0-1234-spi-ab12.bin"; the index keeps equal
    // chips apart.
    return lead + name + ".bin";
}

void PersistSpiFlash(Board& board, size_t ecIndex) {
    EcChip& ec = board.Ec(ecIndex);
    SpiHost* host = ec.FindRegisters<SpiHost>();
    if (!host || !host->Flash()) return;
    SpiFlash& flash = *host->Flash();
    board.Persist(SpiFlashStateName(ecIndex, ec.ChipId(), flash.Part()), flash.Storage());
}

void PersistSpiFlashes(Board& board) {
    for (size_t i = 0; i < board.EcCount(); ++i)
        PersistSpiFlash(board, i);
}

SpiHost* AddSpiFlash(Board& board, EcChip& ec, const SpiFlashPart& part, std::string& error) {
    // Looked up before anything is fitted, so an EC from elsewhere is refused unchanged.
    std::optional<size_t> index = IndexOf(board, ec);
    if (!index) {
        error = "the EC is not on this board";
        return nullptr;
    }
    SpiHost* host = PutSpiFlash(ec, board.Clock(), std::make_unique<SpiFlash>(board.Clock(), part),
                                error);
    if (!host) return nullptr;
    PersistSpiFlash(board, *index);
    return host;
}

}  // namespace bench
