#include "bench/harness/spb_driver_device.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>

#include "bench/harness/board.h"
#include "bench/models/host_smbus_adapter.h"

namespace bench {
namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorSemTimeout = 121;
constexpr uint32_t kErrorBusy = 170;
constexpr uint32_t kErrorInvalidFunction = 1;
constexpr uint32_t kErrorIoDevice = 1117;
constexpr uint32_t kErrorInvalidDeviceState = 5023;

constexpr wchar_t kDevicePath[] = L"\\\\.\\QORSPBDEV0";

uint32_t WireError(SmbusStatus status) {
    switch (status) {
        case SmbusStatus::Timeout:
            return kErrorSemTimeout;
        case SmbusStatus::Busy:
            return kErrorBusy;
        default:
            return kErrorIoDevice;
    }
}

}  // namespace

SpbDriverDevice::SpbDriverDevice(Board& board, uint8_t address)
    : board_(board), address_(address), ops_{this, Open, Control, Write, Close} {}

spb::Handle SpbDriverDevice::Open(void* ctx, const wchar_t* path, uint32_t* error) {
    SpbDriverDevice& self = Self(ctx);
    self.board_.Clock().AdvanceUs(kCallUs);
    if (std::wcscmp(path, kDevicePath) != 0 || self.board_.HostSmbusCount() == 0) {
        *error = kErrorFileNotFound;
        return nullptr;
    }
    if (self.handleOpen_) {
        *error = kErrorSharingViolation;
        return nullptr;
    }
    self.handleOpen_ = true;
    return &self;
}

void SpbDriverDevice::Close(void* ctx, spb::Handle handle) {
    SpbDriverDevice& self = Self(ctx);
    if (!self.Valid(handle)) return;
    // A handle closed with the driver still open leaves the driver to close itself.
    self.handleOpen_ = false;
    self.driverOpened_ = false;
}

int SpbDriverDevice::Control(void* ctx, spb::Handle handle, uint32_t code, const uint8_t* in,
                             uint32_t inLen, uint8_t* out, uint32_t outLen, uint32_t* returned,
                             uint32_t* error) {
    SpbDriverDevice& self = Self(ctx);
    self.board_.Clock().AdvanceUs(kCallUs);
    *returned = 0;
    if (!self.Valid(handle)) {
        *error = kErrorInvalidHandle;
        return 0;
    }
    switch (code) {
        case spb::IOCTL_QORSPBDEV_OPEN:
            self.driverOpened_ = true;
            return 1;
        case spb::IOCTL_QORSPBDEV_CLOSE:
            if (!self.driverOpened_) {
                *error = kErrorInvalidDeviceState;
                return 0;
            }
            self.driverOpened_ = false;
            return 1;
        case spb::IOCTL_QORSPBDEV_XFER:
            return self.Transfer(in, inLen, out, outLen, returned, error);
        default:
            *error = kErrorInvalidFunction;
            return 0;
    }
}

int SpbDriverDevice::Transfer(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t outLen,
                              uint32_t* returned, uint32_t* error) {
    if (!driverOpened_) {
        *error = kErrorInvalidDeviceState;
        return 0;
    }
    if (inLen != 1 || outLen == 0 || outLen > 33 || !out) {
        Problem("a combined transfer of %u command byte(s) and %u to read", inLen, outLen);
        *error = kErrorInvalidParameter;
        return 0;
    }
    SmbusRequest request;
    request.address = address_;
    request.command = in[0];
    request.protocol = outLen == 1   ? SmbusProtocol::ReadByte
                       : outLen == 2 ? SmbusProtocol::ReadWord
                                     : SmbusProtocol::ReadBlock;
    const SmbusOutcome o = board_.HostSmbusAt(0).Perform(request);
    if (o.status != SmbusStatus::Ok) {
        *error = WireError(o.status);
        return 0;
    }
    if (request.protocol != SmbusProtocol::ReadBlock) {
        std::copy_n(o.data.begin(), outLen, out);
        *returned = outLen;
        return 1;
    }
    if (o.count + 1u != outLen) {
        Problem("command %02X read %u bytes where the device counted %u", in[0], outLen, o.count);
        *error = kErrorInvalidParameter;
        return 0;
    }
    out[0] = o.count;
    std::copy_n(o.data.begin(), o.count, out + 1);
    *returned = outLen;
    return 1;
}

int SpbDriverDevice::Write(void* ctx, spb::Handle handle, const uint8_t* bytes, uint32_t len,
                           uint32_t* written, uint32_t* error) {
    SpbDriverDevice& self = Self(ctx);
    self.board_.Clock().AdvanceUs(kCallUs);
    *written = 0;
    if (!self.Valid(handle)) {
        *error = kErrorInvalidHandle;
        return 0;
    }
    if (!self.driverOpened_) {
        *error = kErrorInvalidDeviceState;
        return 0;
    }
    const bool block = len >= 4;
    if (len == 0 || len > 34 || (block && bytes[1] != len - 2)) {
        self.Problem("a write of %u bytes that no SMBus transaction carries", len);
        *error = kErrorInvalidParameter;
        return 0;
    }
    SmbusRequest request;
    request.address = self.address_;
    request.command = bytes[0];
    request.protocol = len == 1   ? SmbusProtocol::SendByte
                       : len == 2 ? SmbusProtocol::WriteByte
                       : len == 3 ? SmbusProtocol::WriteWord
                                  : SmbusProtocol::WriteBlock;
    if (block) {
        request.count = bytes[1];
        std::copy_n(bytes + 2, request.count, request.data.begin());
    } else {
        std::copy_n(bytes + 1, len - 1, request.data.begin());
    }
    const SmbusOutcome o = self.board_.HostSmbusAt(0).Perform(request);
    if (o.status != SmbusStatus::Ok) {
        *error = WireError(o.status);
        return 0;
    }
    *written = len;
    return 1;
}

void SpbDriverDevice::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
