// The choice of engine kind: forced by the options, or from the chip's family and the
// connection it is reached through.
#include "ecaccess/chip_family.h"
#include "flashtool/flash_engine.h"

namespace {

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
        case kFlashTypeMask:
            return CreateMaskRomEngine(conn);
        default:
            return CreateBootstrapEngine(conn);
    }
}
