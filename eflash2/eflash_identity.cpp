#include "eflash2/eflash_identity.h"

#include <cstdint>

#include "eflash2/eflash_frames.h"
#include "eflash2/eflash_status.h"
#include "eflash2/gorvi_screen.h"
#include "platform/result_record.h"

namespace gorvi {
namespace {

constexpr uint8_t kOpReadId = 0x9F;
constexpr uint8_t kExpectedId[4] = {0xFF, 0xFF, 0xC9, 0xFF};

bool ReadId(uint8_t (&id)[4]) {
    if (!WaitReady() || !EfSelect() || !EfOpcode(kOpReadId)) return false;
    for (auto& byte : id) {
        if (!EfRead(&byte)) return false;
    }
    // The deselect closes the read; if it cannot be sent, the bytes already read are discarded as
    // a failure.
    return EfDeselect();
}

}  // namespace

bool vShowVendorID(bool debug, EflashIdentity* identity) {
    uint8_t id[4] = {};
    if (!ReadId(id)) return false;
    identity->idKnown = true;
    for (int i = 0; i < 4; ++i)
        identity->id[i] = id[i];
    record::SetEflashId(id);
    for (int i = 0; i < 4; ++i) {
        if (id[i] == kExpectedId[i]) continue;
        Say("\nThis flash is not QUN eflash, Please check your EC!");
        return false;
    }
    At(1, 4);
    Note("Device ID           : %X %X %X %X ", id[0], id[1], id[2], id[3]);
    At(1, 5);
    Note("SPI Vendor          : QUN eflash \n\n");
    if (debug) Note("vShowVendorID ok!\n");
    return true;
}

void ShowIdentity(const EflashIdentity& identity) {
    const uint8_t* id = identity.id;
    Say("eflash_id: %02X %02X %02X %02X\n", id[0], id[1], id[2], id[3]);
    Say("eflash_size: 0x%lX\n", static_cast<unsigned long>(identity.geometry.size));
}

}  // namespace gorvi
