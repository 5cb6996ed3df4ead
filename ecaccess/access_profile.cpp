#include "ecaccess/access_profile.h"

#include "ecaccess/connection_pool.h"
#include "ecaccess/ebd_info.h"
#include "ecaccess/register_trace.h"

namespace {

int NoChipId(EcConnection*, ChipIdentity*) {
    return 0;
}

// Until a program hands its profile over, nothing is built in and no family is special.
constexpr EcAccessProfile kNothingBuiltIn{
    .readChipId = NoChipId,
    .idHidingBits = {},
    .openFixFamilies = {},
    .ebdFlashFamilies = {},
    .flashEngineMap = false,
    .waitRegTimeout = "Wait reg/SRAM ([%04X] & %02X) == %02X timeout!\n",
    .waitEbdReady = WaitEbdReadyThroughWaitReg,
    .trimFamilies = {},
    .trimFailed = "EcLoadTrimData(%d) failed.\n",
    .trimFailedShowsPhase = true,
    .registerTrace = false,
    .transports = {},
    .serviceResets = {},
};

const EcAccessProfile* active = &kNothingBuiltIn;

void RunResets(const EcAccessProfile& profile) {
    for (const TransportRow& row : profile.transports) {
        if (row.reset) row.reset();
    }
    for (StateReset reset : profile.serviceResets)
        reset();
}

}  // namespace

const EcAccessProfile& ActiveAccessProfile() {
    return *active;
}

void ResetEcAccessState(const EcAccessProfile& profile) {
    RunResets(*active);
    active = &profile;
    ResetConnectionPool();
    RunResets(profile);
    SetRegisterTrace(false);
}
