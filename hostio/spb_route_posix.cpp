#include "hostio/spb_i2c_dev.h"
#include "hostio/spb_route.h"

EcBus* BuildSpb(const ConnConfig& config) {
    return BuildSpbI2cDev(config);
}

void ResetSpb() {
    ResetSpbI2cDev();
}

const bool kSpbNamesAdapter = true;

const char kSpbHelp[] =
    "  /spb i2c_bus [slave_adr]\n"
    "                       use /dev/i2c-<i2c_bus> to access SMBD of EC at\n"
    "                         slave_adr (default c0), e.g. /spb 0 c0\n";
