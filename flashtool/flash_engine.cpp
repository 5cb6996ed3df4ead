// The engine record's common first step and the choice of kind.
#include "flashtool/flash_engine.h"

#include "ecaccess/chip_family.h"
#include "ecaccess/register_helpers.h"
#include "flashtool/report_error.h"

namespace {

constexpr char kBootstrapTag[5] = {'B', 'S', 'C', ' ', '\0'};
constexpr uint8_t kWatchdogValue = 0x48;

void DetachEngine(FlashEngine* engine) {
    engine->conn = nullptr;
}

bool IsVuxConnection(int32_t connType) {
    return connType == _CONN_VUX_FTSPI || connType == _CONN_VUX_FTI2C || connType == _CONN_VUX_BMC;
}

// The kind a chip gets when the options leave the choice to the tool.
int32_t AutomaticFlashType(const EcConnection* conn) {
    int32_t connType = conn->bus ? conn->bus->connType : 0;
    switch (FamilyOf(conn->chipId)) {
        case ChipFamily::F7B5x:
            return IsVuxConnection(connType) ? kFlashTypeEbd : kFlashTypeMask;
        case ChipFamily::F4F8x:
        case ChipFamily::F4F9x:
            return connType == _CONN_SMBD_FTI2C || connType == _CONN_ECSMB ? kFlashTypeBsc
                                                                           : kFlashTypeEbd;
        case ChipFamily::F4F70:
        case ChipFamily::F6E0x:
            return kFlashTypeEbd;
        default:
            return kFlashTypeSpi;
    }
}

}  // namespace

int BaseEngineInit(FlashEngine* engine, EcConnection* conn) {
    engine->conn = conn;
    engine->tag[0] = '\0';
    engine->destroy = DetachEngine;
    WriteReg(conn, conn->map.regWdt, kWatchdogValue);
    return 1;
}

bool IsBootstrapEngine(const FlashEngine* engine) {
    for (size_t i = 0; i < sizeof kBootstrapTag; ++i) {
        if (engine->tag[i] != kBootstrapTag[i]) return false;
    }
    return true;
}

int32_t ChooseFlashType(const EcConnection* conn, int32_t flashType) {
    if (flashType >= kFlashTypeSpi && flashType <= kFlashTypeBsc) return flashType;
    return AutomaticFlashType(conn);
}

FlashEngine* CreateFlashEngine(EcConnection* conn, const char* flashListPath, int32_t flashType) {
    switch (ChooseFlashType(conn, flashType)) {
        case kFlashTypeSpi:
            return CreateSpiEngine(conn, flashListPath);
        case kFlashTypeEbd:
            return CreateEbdEngine(conn);
        default:
            // The RAM-buffer engines of the mask-ROM and the bootstrap code are not in this build.
            ReportError(
                "The _EC_FLASH_XXX defined is not proper for current chip ID and connection !\n");
            return nullptr;
    }
}
