#include "bench/harness/second_ec_board.h"

#include <cstdio>

#include "bench/harness/ec_firmware_board.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_smbus.h"
#include "bench/models/smbd_device.h"

namespace bench {
namespace {

std::string Line(const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

bool CheckPlace(const EcChip& first, SecondEcPlace place, std::string& error) {
    if (place.bus >= EcSmbus::kBuses) {
        error = Line("SMBus bus %u: a first EC has buses 0 to 3", place.bus);
        return false;
    }
    if (place.address == 0 || (place.address & 1)) {
        error = Line("SMBus address %02X: the 8-bit form, even and not 0, e.g. c0", place.address);
        return false;
    }
    if (first.IsPlainMemory()) {
        error = "plain memory has no SMBus for a second EC";
        return false;
    }
    return true;
}

// The chip's embedded flash, kept in the state folder as a first EC's is.
void AddFlash(Board& board, EcChip& ec) {
    EbdFlashController* flash = AddEbdFlashController(ec, board.Clock());
    if (flash) board.Persist(EbdFlashStateName(board.EcCount() - 1, ec.ChipId()), flash->ArrayCells());
}

}  // namespace

EcChip* AddSecondEc(Board& board, EcChip& first, SecondEcPlace place, std::unique_ptr<EcChip> chip,
                    std::string& error) {
    if (!CheckPlace(first, place, error)) return nullptr;
    SmbusSegment& segment = AddEcSmbus(first, board.Clock())->Segment(place.bus);
    AddOwnSmbusDevice(first);
    if (segment.At(place.address)) {
        error = Line("bus %u of EC %04X already has a device at %02X", place.bus, first.ChipId(),
                     place.address);
        if (SmbdDevice* own = SmbdDeviceOf(first); own && own->AnswersAt() == place.address)
            error += " (the EC's own SMBus device)";
        return nullptr;
    }
    EcChip& ec = board.AddEc(std::move(chip));
    AddFlash(board, ec);
    AddEcFirmware(board, ec);
    SmbdDevice& device = AddSmbdDevice(ec);
    ec.Poke(device.AddressRegister(), place.address);
    device.AttachTo(segment);
    return &ec;
}

void FollowSmbdAddresses(Board& board) {
    for (size_t i = 0; i < board.EcCount(); ++i) {
        if (SmbdDevice* device = SmbdDeviceOf(board.Ec(i))) device->FollowAddressRegister();
    }
}

}  // namespace bench
