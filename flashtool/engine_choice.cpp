// The choice of engine kind: forced by the options, or from the chip's family and the
// connection it is reached through.
#include "ecaccess/chip_family.h"
#include "ecaccess/transport_table.h"
#include "flashtool/flash_engine.h"

namespace {

constexpr const char* kFlashTypeNames[] = {"spi", "embedded", "mask-rom", "bootstrap"};
// The same kinds as the result record names them.
constexpr const char* kFlashTypeRecordNames[] = {"spi", "ebd", "mask", "bsc"};

}  // namespace

int32_t AutomaticFlashType(uint16_t chipId, EngineRoute route) {
    switch (FamilyOf(chipId)) {
        case ChipFamily::F7B5x:
            return route == EngineRoute::DebugInterface ? kFlashTypeEbd : kFlashTypeMask;
        case ChipFamily::F4F8x:
        case ChipFamily::F4F9x:
            return route == EngineRoute::SmbusDevice ? kFlashTypeBsc : kFlashTypeEbd;
        case ChipFamily::F4F70:
        case ChipFamily::F6E0x:
            return kFlashTypeEbd;
        default:
            return kFlashTypeSpi;
    }
}

int32_t ChooseFlashType(const EcConnection* conn, int32_t flashType) {
    if (flashType >= kFlashTypeSpi && flashType <= kFlashTypeBsc) return flashType;
    return AutomaticFlashType(conn->chipId, TraitsOf(conn).engineRoute);
}

const char* FlashTypeName(int32_t flashType) {
    if (flashType < kFlashTypeSpi || flashType > kFlashTypeBsc) return "none";
    return kFlashTypeNames[flashType - kFlashTypeSpi];
}

const char* FlashTypeRecordName(int32_t flashType) {
    if (flashType < kFlashTypeSpi || flashType > kFlashTypeBsc) return nullptr;
    return kFlashTypeRecordNames[flashType - kFlashTypeSpi];
}

FlashEngine* CreateFlashEngine(EcConnection* conn, const char* flashListPath, int32_t flashType) {
    switch (ChooseFlashType(conn, flashType)) {
        case kFlashTypeSpi:
            return CreateSpiEngine(conn, flashListPath);
        case kFlashTypeEbd:
            return CreateEbdEngine(conn);
        case kFlashTypeMask:
            return CreateMaskRomEngine(conn);
        default:
            return CreateBootstrapEngine(conn);
    }
}
