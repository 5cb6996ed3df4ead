// What the flash tool asks of the library: the 7C7x chips but not the C5x bridge, the window
// driven with the processor's own port instructions, the flash engines' register map, both trim
// phases with an embedded-flash wait of its own, and the register trace of /showecrw. Its
// connection types are index I/O, the kind-1 EC-SMBus tunnel to a second EC (in its save-all
// form) and the fake chip.
#include "flashtool/zelflash_access.h"

#include <iterator>

#include "ecaccess/chip_id.h"
#include "ecaccess/ebd_info.h"
#include "ecaccess/fake_chip.h"
#include "ecaccess/index_io.h"
#include "ecaccess/register_tunnel.h"
#include "ecaccess/transport_traits.h"

namespace {

constexpr IdHidingBit kIdHidingBits[] = {{0xFF1D, 0x04}};
static_assert(std::size(kIdHidingBits) <= kMaxIdHidingBits);

constexpr ChipFamily kOpenFixFamilies[] = {ChipFamily::F4F8x, ChipFamily::F4F9x, ChipFamily::F6E0x};

constexpr ChipFamily kEbdFlashFamilies[] = {ChipFamily::F6E0x, ChipFamily::F7B5x, ChipFamily::F4F70,
                                            ChipFamily::F4F8x, ChipFamily::F4F9x};

// A 4F9x takes the 4F8x entries at open; every family has the second phase.
constexpr FamilyTrim kTrimFamilies[] = {
    {ChipFamily::F4F70, kTrim4F70, &kPhase1Trim4F70},
    {ChipFamily::F4F8x, kTrim4F8x, &kPhase1Trim4F8x},
    {ChipFamily::F4F9x, kTrim4F8x, &kPhase1Trim4F8x},
    {ChipFamily::F6E0x, kTrim6E0x, &kPhase1Trim4F8x},
};

constexpr TransportRow kTransports[] = {
    {_CONN_IDX, BuildWindowIndexIo, ResetWindowIndexIo, kIndexIoTraits},
    {_CONN_ECSMB, BuildSaveAllRegisterTunnel, ResetSaveAllRegisterTunnel, kTunnelTraits},
    {_CONN_FAKE, BuildFakeChip, ResetFakeChips, kFakeChipTraits},
};

}  // namespace

constexpr EcAccessProfile kZelflashAccess{
    .readChipId = ReadChipIdWith7C7xProbe,
    .idHidingBits = kIdHidingBits,
    .openFixFamilies = kOpenFixFamilies,
    .ebdFlashFamilies = kEbdFlashFamilies,
    .flashEngineMap = true,
    .waitRegTimeout = "Wait reg/SRAM ([%04X] & %02X) == %02X timeout!\n",
    .waitEbdReady = WaitEbdReadyOwnPoll,
    .trimFamilies = kTrimFamilies,
    .trimFailed = "EcLoadTrimData(%d) failed.\n",
    .trimFailedShowsPhase = true,
    .registerTrace = true,
    .transports = kTransports,
    .serviceResets = {},
};
