#include "bench/harness/smbd_adapter_board.h"

#include <memory>

namespace bench {
namespace {

// The bus number a wire of the device's own carries in the trace: none of the EC's 0 to 3.
constexpr uint8_t kOwnWireBus = 4;

}  // namespace

SmbdLink AddSmbdLink(Board& board, EcChip& ec, const FtdiChipSetup& chip) {
    SmbdLink link;
    if (ec.IsPlainMemory()) return link;
    link.device = &AddSmbdDevice(ec);
    std::unique_ptr<SmbusSegment> own;
    SmbusSegment* wire = link.device->Segment();
    if (!wire) {
        own = std::make_unique<SmbusSegment>(board.Clock(), kOwnWireBus);
        wire = own.get();
        link.device->AttachTo(*wire);
    }
    link.chip = &board.AddFtdiChip(chip);
    link.pins = &link.chip->Keep(std::make_unique<SmbusPinLink>(*wire, std::move(own)));
    link.chip->Channel(0).Connect(link.pins);
    return link;
}

SmbdLink SmbdLinkOf(Board& board, size_t index) {
    SmbdLink link;
    link.chip = &board.Ftdi(index);
    link.pins = link.chip->Find<SmbusPinLink>();
    if (!link.pins) return link;
    for (size_t i = 0; i < board.EcCount(); ++i) {
        SmbdDevice* device = SmbdDeviceOf(board.Ec(i));
        if (device && device->Segment() == &link.pins->Segment()) link.device = device;
    }
    return link;
}

}  // namespace bench
