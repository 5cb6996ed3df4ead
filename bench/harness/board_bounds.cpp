#include "bench/harness/board_bounds.h"

#include "bench/models/ebd_flash_controller.h"
#include "bench/models/second_vendor_ec.h"
#include "bench/models/spi_host.h"

namespace bench {

uint64_t BoardParts(const Board& board) {
    return board.EcCount() + board.FtdiCount() + board.FindAll<SecondVendorEc>().size();
}

uint64_t BoardMemory(const Board& board) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < board.EcCount(); ++i) {
        const EcChip& ec = board.Ec(i);
        bytes += EcChip::kSpaceSize;
        if (const auto* flash = ec.FindRegisters<EbdFlashController>())
            bytes += flash->Array().Size() + EbdFlashController::kInfoSize;
        if (const auto* host = ec.FindRegisters<SpiHost>(); host && host->Flash())
            bytes += host->Flash()->Size();
    }
    for (SecondVendorEc* ec : board.FindAll<SecondVendorEc>())
        bytes += ec->EflashSize();
    return bytes;
}

bool WithinBoardBounds(const Board& board, std::string& error) {
    if (BoardParts(board) > kMaxBoardParts) {
        error = "the board has more than " + std::to_string(kMaxBoardParts) + " parts";
        return false;
    }
    if (BoardMemory(board) > kMaxBoardMemory) {
        error = "the board's parts need more than " + std::to_string(kMaxBoardMemory >> 20) +
                " MiB of memory";
        return false;
    }
    return true;
}

}  // namespace bench
