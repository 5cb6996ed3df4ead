#include "ecaccess/smb_host_design.h"

#include "ecaccess/chip_family.h"

namespace {

constexpr PinSetUp kPinsBus0[] = {
    {0x78, 0x03, 0x00}, {0x08, 0x30, 0x30}, {0x48, 0x30, 0x30}, {0x68, 0x30, 0x30}};
constexpr PinSetUp kPinsBus1[] = {
    {0x78, 0x03, 0x01}, {0x08, 0xC0, 0xC0}, {0x48, 0xC0, 0xC0}, {0x68, 0xC0, 0xC0}};
constexpr PinSetUp kPinsBus2[] = {{0x78, 0x0C, 0x08},
                                  {0x09, 0x0C, 0x0C},
                                  {0x49, 0x0C, 0x0C},
                                  {0x69, 0x0C, 0x0C},
                                  {0x71, 0x10, 0x10}};
constexpr PinSetUp kPinsBus3[] = {{0x78, 0x0C, 0x0C},
                                  {0x09, 0x30, 0x30},
                                  {0x49, 0x30, 0x30},
                                  {0x69, 0x30, 0x30},
                                  {0x71, 0x20, 0x20}};

constexpr std::span<const PinSetUp> kPins[] = {kPinsBus0, kPinsBus1, kPinsBus2, kPinsBus3};

constexpr uint16_t kPinRestoreOrder[] = {0x08, 0x09, 0x48, 0x49, 0x68, 0x69, 0x71, 0x78};

}  // namespace

constexpr SmbHostDesign kSmbDesign{
    .base = {0xFF90, 0xFFD0},
    .protocol = 0x08,
    .status = 0x09,
    .slaveAdr = 0x0A,
    .command = 0x0B,
    .data = 0x0C,
    .count = 0x2C,
    .window = 8,
    .dumpFrom = 0x00,
    .timedOut = "WaitSmbStatus() timed out\n",
    .readFailed = "WaitSmbStatus() failed: ReadReg(REG_SMBSTS) fail.\n",
    .statusError = "WaitSmbStatus() error: %s\n",
    .errorShowsCode = false,
};

constexpr SmbHostDesign kFsmbDesign{
    .base = {0x1600, 0x1700},
    .protocol = 0x18,
    .status = 0x19,
    .slaveAdr = 0x1A,
    .command = 0x1B,
    .data = 0x1C,
    .count = 0x3C,
    .window = 32,
    .dumpFrom = 0x10,
    .timedOut = "WaitSmbDone() timed out\n",
    .readFailed = "WaitSmbDone() failed: ReadReg(REG_FSMBSTS) fail.\n",
    .statusError = "WaitSmbDone() error 0x%02X(%s)\n",
    .errorShowsCode = true,
};

const SmbHostDesign& SmbHostDesignOf(uint16_t firstEcChipId) {
    ChipFamily family = FamilyOf(firstEcChipId);
    if (family == ChipFamily::F4F8x || family == ChipFamily::F4F9x) return kFsmbDesign;
    return kSmbDesign;
}

uint16_t SmbHostBase(const SmbHostDesign& design, int32_t busNo) {
    return design.base[busNo >= 2 ? 1 : 0];
}

bool IsFsmb(const SmbHostDesign& design) {
    return &design == &kFsmbDesign;
}

std::span<const PinSetUp> FsmbPinSetUp(int32_t busNo) {
    if (busNo < 0 || busNo > 3) return {};
    return kPins[busNo];
}

std::span<const uint16_t> FsmbPinRestoreOrder() {
    return kPinRestoreOrder;
}
