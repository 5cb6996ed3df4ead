#include "hostio/spb_driver.h"
#include "hostio/spb_route.h"

EcBus* BuildSpb(const ConnConfig&) {
    return OpenSpb();
}

void ResetSpb() {
    ResetSpbDriver();
}

const bool kSpbNamesAdapter = false;

const char kSpbHelp[] = "  /spb                 use QorSpbDev driver to access SMBD of EC\n";
