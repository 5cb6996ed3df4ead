// What the console asks of the library: the C5x bridge chips but not the 7C7x registers, both
// ID-hiding bits, index I/O through the port-I/O kit, the plain register map, a WaitReg
// time-out that shows the last byte read, and trim at open only, its embedded-flash wait built on
// WaitReg. It knows and builds every connection type.
#include "console/kavrin_access.h"

#include <iterator>

#include "debugif/smbd_ft_i2c.h"
#include "debugif/vux_bus.h"
#include "ecaccess/chip_id.h"
#include "ecaccess/ecsmb_tunnel.h"
#include "ecaccess/ebd_info.h"
#include "ecaccess/fake_chip.h"
#include "ecaccess/transport_traits.h"
#include "hostio/kit_index_io.h"
#include "hostio/port_pass_through.h"
#include "hostio/spb_route.h"

namespace {

constexpr IdHidingBit kIdHidingBits[] = {{0xFF1D, 0x04}, {0xFF17, 0x08}};
static_assert(std::size(kIdHidingBits) <= kMaxIdHidingBits);

constexpr ChipFamily kOpenFixFamilies[] = {ChipFamily::F4F8x, ChipFamily::F6E0x};

constexpr ChipFamily kEbdFlashFamilies[] = {ChipFamily::C5x,   ChipFamily::F6E0x,
                                            ChipFamily::F7B5x, ChipFamily::F4F70,
                                            ChipFamily::F4F8x, ChipFamily::F4F9x};

// Trim at open only: the console starts no flash engine.
constexpr FamilyTrim kTrimFamilies[] = {
    {ChipFamily::F4F70, kTrim4F70, nullptr},
    {ChipFamily::F4F8x, kTrim4F8x, nullptr},
    {ChipFamily::F4F9x, kTrim4F9x, nullptr},
    {ChipFamily::F6E0x, kTrim6E0x, nullptr},
};

constexpr TransportRow kTransports[] = {
    {_CONN_IDX, BuildKitIndexIo, ResetKitIndexIo, kIndexIoTraits},
    {_CONN_VUX_FTSPI, BuildVuxFtSpi, nullptr, kVuxTraits},
    {_CONN_VUX_FTI2C, BuildVuxFtI2c, nullptr, kVuxTraits},
    {_CONN_VUX_BMC, BuildVuxBmc, nullptr, kVuxBridgeTraits},
    {_CONN_SMBD_FTI2C, BuildSmbdFtI2c, ResetSmbdFtI2c, kSmbusDeviceTraits},
    {_CONN_SPB, BuildSpb, ResetSpb, kSpbTraits},
    {_CONN_ECSMB, BuildEcsmbTunnel, ResetEcsmbTunnels, kTunnelTraits},
    {_CONN_FAKE, BuildFakeChip, ResetFakeChips, kFakeChipTraits},
};

constexpr StateReset kServiceResets[] = {ResetPortPassThrough};

}  // namespace

constexpr EcAccessProfile kKavrinAccess{
    .readChipId = ReadChipIdWithC5xProbe,
    .idHidingBits = kIdHidingBits,
    .openFixFamilies = kOpenFixFamilies,
    .ebdFlashFamilies = kEbdFlashFamilies,
    .flashEngineMap = false,
    .waitRegTimeout = "Wait reg/SRAM ([%04X] & %02X) == %02X timeout! Got %02X\n",
    .waitEbdReady = WaitEbdReadyThroughWaitReg,
    .trimFamilies = kTrimFamilies,
    .trimFailed = "EcLoadTrimData(phase%d) failed.\n",
    .trimFailedShowsPhase = false,
    .registerTrace = false,
    .transports = kTransports,
    .serviceResets = kServiceResets,
};
