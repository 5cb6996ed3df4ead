#include "hostio/spb_driver.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"

namespace spb {
namespace {

const DriverOps* installed = nullptr;

}  // namespace

const DriverOps& Driver() {
    return installed ? *installed : kMachineDriver;
}

void InstallSpbDriver(const DriverOps* ops) {
    installed = ops;
}

}  // namespace spb

namespace {

constexpr uint8_t kCmdSetAdr = 0x00;
constexpr uint8_t kCmdWriteBlock = 0x03;
constexpr uint8_t kCmdRead = 0x80;
constexpr int32_t kMaxRun = 32;
// WriteFile that took fewer bytes than it was given: the transfer did not go out whole.
constexpr uint32_t kErrorWriteFault = 29;

struct SpbRecord {
    EcBus bus;
    const spb::DriverOps* driver;
    spb::Handle handle;  // none when closed
    int32_t driverOpened;
};

SpbRecord record{};

SpbRecord& Record(void* ctx) {
    return *static_cast<SpbRecord*>(ctx);
}

// The device path as the wide-character text CreateFileW takes.
void DevicePath(wchar_t* path, size_t cap) {
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, spb::kDevicePathFormat, spb::kDeviceNumber);
    size_t i = 0;
    for (; narrow[i] && i + 1 < cap; ++i)
        path[i] = static_cast<wchar_t>(narrow[i]);
    path[i] = L'\0';
}

bool SpbWrite(const SpbRecord& spb, const uint8_t* bytes, uint32_t len) {
    uint32_t written = 0;
    uint32_t error = 0;
    const spb::DriverOps& d = *spb.driver;
    if (!d.write(d.ctx, spb.handle, bytes, len, &written, &error)) {
        plat::Printf("SpbWrite() failed with WriteFile error %d\n", static_cast<int>(error));
        return false;
    }
    if (written == len) return true;
    plat::Printf("SpbWrite() failed with WriteFile error %d\n", static_cast<int>(kErrorWriteFault));
    return false;
}

bool SpbWriteRead(const SpbRecord& spb, uint8_t command, uint8_t* out, uint32_t outLen) {
    uint32_t returned = 0;
    uint32_t error = 0;
    const spb::DriverOps& d = *spb.driver;
    if (d.control(d.ctx, spb.handle, spb::IOCTL_QORSPBDEV_XFER, &command, 1, out, outLen,
                  &returned, &error))
        return true;
    plat::Printf("SpbWriteRead() failed with DeviceIoControl error %d\n", static_cast<int>(error));
    return false;
}

bool SetAdr(const SpbRecord& spb, uint32_t addr) {
    const uint8_t bytes[] = {kCmdSetAdr, static_cast<uint8_t>(addr >> 8),
                             static_cast<uint8_t>(addr & 0xFF)};
    if (SpbWrite(spb, bytes, sizeof bytes)) return true;
    plat::Printf("SetAdr() failed\n");
    return false;
}

int ReadSpb(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    const SpbRecord& spb = Record(ctx);
    if (!SetAdr(spb, addr)) return 0;
    for (int32_t done = 0; done < len;) {
        const int32_t m = std::min(len - done, kMaxRun);
        // One or two bytes come bare; from three on the device sends its count first.
        const uint32_t outLen = static_cast<uint32_t>(m < 3 ? m : m + 1);
        uint8_t out[kMaxRun + 1];
        if (!SpbWriteRead(spb, static_cast<uint8_t>(kCmdRead | (m & 0x1F)), out, outLen)) {
            plat::Printf("Failed to ReadRegs(0x%04X) for %d byte(s)\n", addr, len);
            return 0;
        }
        std::copy_n(out + (m < 3 ? 0 : 1), m, buf + done);
        done += m;
    }
    return 1;
}

int WriteSpb(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    const SpbRecord& spb = Record(ctx);
    if (!SetAdr(spb, addr)) return 0;
    for (int32_t done = 0; done < len;) {
        const int32_t m = std::min(len - done, kMaxRun);
        uint8_t bytes[kMaxRun + 2] = {kCmdWriteBlock, static_cast<uint8_t>(m)};
        std::copy_n(buf + done, m, bytes + 2);
        if (!SpbWrite(spb, bytes, static_cast<uint32_t>(m + 2))) {
            plat::Printf("Failed to WriteRegs(0x%04X) for %d byte(s)\n", addr, len);
            return 0;
        }
        done += m;
    }
    return 1;
}

// The EC is left as the last transfer left it: the transport changes nothing of its own there.
int CloseSpb(void* ctx) {
    SpbRecord& spb = Record(ctx);
    if (!spb.handle) return 1;
    const spb::DriverOps& d = *spb.driver;
    if (spb.driverOpened) {
        uint32_t returned = 0;
        uint32_t error = 0;
        if (!d.control(d.ctx, spb.handle, spb::IOCTL_QORSPBDEV_CLOSE, nullptr, 0, nullptr, 0,
                       &returned, &error))
            plat::Printf("IOCTL_QORSPBDEV_CLOSE failed with error %d\n", static_cast<int>(error));
        spb.driverOpened = 0;
    }
    d.close(d.ctx, spb.handle);
    spb.handle = nullptr;
    spb.bus.connType = 0;
    return 1;
}

}  // namespace

EcBus* OpenSpb() {
    record = {};
    record.driver = &spb::Driver();
    const spb::DriverOps& d = *record.driver;
    wchar_t path[32];
    DevicePath(path, sizeof path / sizeof path[0]);
    uint32_t error = 0;
    record.handle = d.open(d.ctx, path, &error);
    if (!record.handle) {
        plat::Printf("Failed to open QorSpbDev.sys driver - %d\n", static_cast<int>(error));
        return nullptr;
    }
    uint32_t returned = 0;
    if (!d.control(d.ctx, record.handle, spb::IOCTL_QORSPBDEV_OPEN, nullptr, 0, nullptr, 0,
                   &returned, &error)) {
        plat::Printf("IOCTL_QORSPBDEV_OPEN failed with error %d\n", static_cast<int>(error));
        d.close(d.ctx, record.handle);
        record.handle = nullptr;
        return nullptr;
    }
    record.driverOpened = 1;
    record.bus = EcBus{&record, CloseSpb, ReadSpb, WriteSpb, _CONN_SPB};
    return &record.bus;
}

void ResetSpbDriver() {
    record = {};
}
