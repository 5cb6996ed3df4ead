// The FTDI devices of a Linux machine, through libftdi1: the first channel (A) of every FT2232C/D,
// FT2232H and FT4232H attached, reported the way the Windows library reports that channel (the
// USB product string followed by " A", the D2XX device type of the chip), with the same bytes
// on the wire. libftdi detaches the kernel's serial driver from the channel while it is open and
// gives it back on close.
#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "debugif/ftdi_device.h"
#include "platform/platform.h"

namespace ftdi {
namespace {

// D2XX statuses this provider answers with.
constexpr int kFtInvalidHandle = 1;
constexpr int kFtDeviceNotFound = 2;
constexpr int kFtDeviceNotOpened = 3;
constexpr int kFtIoError = 4;
constexpr int kFtInsufficientResources = 5;
constexpr uint32_t kTypeUnknown = 3;

constexpr int kVendorFtdi = 0x0403;
constexpr int kDualAndQuadProducts[] = {0x6010, 0x6011};  // FT2232C/D/H, FT4232H

// libftdi's answers when libusb_open failed, when claiming the interface failed, and when the
// kernel's serial driver could not be detached for want of permission.
constexpr int kOpenDevFailed = -4;
constexpr int kClaimFailed = -5;
constexpr int kDetachRefused = -8;

constexpr char kPermissionDenied[] = "permission denied; add a udev rule or run as root";
constexpr char kInUse[] = "in use by another program; close it and try again";

// Bytes asked of libftdi at once when looking for what the chip has sent.
constexpr int kReadAheadChunk = 4096;

// One opened channel A.
struct Channel {
    ftdi_context* usb = nullptr;
    DeviceInfo info{};
    std::vector<uint8_t> ahead;  // read from the chip, not yet taken
    size_t aheadPos = 0;

    ~Channel() {
        if (!usb) return;
        ftdi_usb_close(usb);
        ftdi_free(usb);
    }
    size_t Waiting() const { return ahead.size() - aheadPos; }
};

// The enumeration: its libusb context lives as long as the process, as the devices found in it
// and the channels opened from them do.
struct Enumeration {
    ftdi_context* usb = nullptr;
    std::vector<ftdi_device_list*> lists;
    std::vector<libusb_device*> devices;

    void Forget() {
        for (ftdi_device_list*& list : lists)
            ftdi_list_free(&list);
        lists.clear();
        devices.clear();
    }
};

Enumeration& Found() {
    static Enumeration found;
    return found;
}

Channel& ChannelOf(Handle handle) {
    return *static_cast<Channel*>(handle);
}

uint32_t D2xxType(ftdi_chip_type type) {
    switch (type) {
        case TYPE_2232C:
            return kTypeFt2232C;
        case TYPE_2232H:
            return kTypeFt2232H;
        case TYPE_4232H:
            return kTypeFt4232H;
        default:
            return kTypeUnknown;
    }
}

// Why the device could not be opened, with what usually cures it.
const char* OpenFailureCause(libusb_device* device, int result, ftdi_context* usb) {
    if (result == kClaimFailed) return kInUse;
    if (result == kDetachRefused) return kPermissionDenied;
    if (result != kOpenDevFailed) return ftdi_get_error_string(usb);
    libusb_device_handle* probe = nullptr;
    const int error = libusb_open(device, &probe);
    if (error == 0) {
        libusb_close(probe);
        return ftdi_get_error_string(usb);
    }
    switch (error) {
        case LIBUSB_ERROR_ACCESS:
            return kPermissionDenied;
        case LIBUSB_ERROR_NO_DEVICE:
            return "unplugged";
        case LIBUSB_ERROR_BUSY:
            return kInUse;
        default:
            return libusb_strerror(static_cast<libusb_error>(error));
    }
}

void PrintOpenFailure(libusb_device* device, int result, ftdi_context* usb) {
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    plat::Printf("FTDI device %04X:%04X on bus %u address %u: %s\n", descriptor.idVendor,
                 descriptor.idProduct, libusb_get_bus_number(device),
                 libusb_get_device_address(device), OpenFailureCause(device, result, usb));
}

// A string descriptor of the opened device; empty when it has none.
void ReadString(libusb_device_handle* handle, uint8_t index, char* buf, size_t cap) {
    buf[0] = '\0';
    if (index == 0) return;
    const int len = libusb_get_string_descriptor_ascii(
        handle, index, reinterpret_cast<unsigned char*>(buf), static_cast<int>(cap));
    buf[len > 0 ? std::min(static_cast<size_t>(len), cap - 1) : 0] = '\0';
}

// The description and serial number of channel A, as the Windows library gives them.
void DescribeChannel(Channel& channel, libusb_device* device) {
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    DeviceInfo& info = channel.info;
    info.type = D2xxType(channel.usb->type);
    constexpr char kChannelA[] = " A";
    ReadString(channel.usb->usb_dev, descriptor.iProduct, info.description,
               sizeof info.description - (sizeof kChannelA - 1));
    std::strcat(info.description, kChannelA);
    ReadString(channel.usb->usb_dev, descriptor.iSerialNumber, info.serial, sizeof info.serial);
}

int Load(void*) {
    Enumeration& found = Found();
    if (found.usb) return 1;
    found.usb = ftdi_new();
    if (found.usb) return 1;
    plat::Printf("libftdi1: USB access could not be set up\n");
    return 0;
}

int Count(void*, uint32_t* devices) {
    Enumeration& found = Found();
    *devices = 0;
    if (!found.usb) return kFtInvalidHandle;
    found.Forget();
    for (int product : kDualAndQuadProducts) {
        ftdi_device_list* list = nullptr;
        if (ftdi_usb_find_all(found.usb, &list, kVendorFtdi, product) < 0) {
            found.Forget();
            return kFtIoError;
        }
        found.lists.push_back(list);
        for (ftdi_device_list* entry = list; entry; entry = entry->next)
            found.devices.push_back(entry->dev);
    }
    *devices = static_cast<uint32_t>(found.devices.size());
    return kFtOk;
}

int Open(void*, uint32_t index, Handle* handle) {
    *handle = nullptr;
    Enumeration& found = Found();
    if (index >= found.devices.size()) return kFtDeviceNotFound;
    libusb_device* device = found.devices[index];
    auto channel = std::make_unique<Channel>();
    channel->usb = ftdi_new();
    if (!channel->usb) return kFtInsufficientResources;
    ftdi_set_interface(channel->usb, INTERFACE_A);
    channel->usb->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    const int result = ftdi_usb_open_dev(channel->usb, device);
    if (result < 0) {
        PrintOpenFailure(device, result, channel->usb);
        return kFtDeviceNotOpened;
    }
    DescribeChannel(*channel, device);
    *handle = channel.release();
    return kFtOk;
}

int Info(void*, Handle handle, DeviceInfo* info) {
    *info = ChannelOf(handle).info;
    return kFtOk;
}

int Close(void*, Handle handle) {
    delete &ChannelOf(handle);
    return kFtOk;
}

int SetLatency(void*, Handle handle, uint8_t ms) {
    return ftdi_set_latency_timer(ChannelOf(handle).usb, ms) < 0 ? kFtIoError : kFtOk;
}

int SetBitMode(void*, Handle handle, uint8_t mask, uint8_t mode) {
    Channel& channel = ChannelOf(handle);
    if (mode == kBitModeReset) {
        channel.ahead.clear();
        channel.aheadPos = 0;
    }
    return ftdi_set_bitmode(channel.usb, mask, mode) < 0 ? kFtIoError : kFtOk;
}

int Write(void*, Handle handle, const uint8_t* bytes, uint32_t len, uint32_t* written) {
    *written = 0;
    if (len == 0) return kFtOk;
    const int sent = ftdi_write_data(ChannelOf(handle).usb, bytes, static_cast<int>(len));
    if (sent < 0) return kFtIoError;
    *written = static_cast<uint32_t>(sent);
    return kFtOk;
}

// What the chip has sent is read ahead into the channel's buffer; a read of libftdi returns
// within its time-out, and at once when the chip has nothing to send.
int QueueStatus(void*, Handle handle, uint32_t* waiting) {
    Channel& channel = ChannelOf(handle);
    *waiting = 0;
    if (channel.Waiting() == 0) {
        channel.ahead.resize(kReadAheadChunk);
        channel.aheadPos = 0;
        const int got = ftdi_read_data(channel.usb, channel.ahead.data(), kReadAheadChunk);
        channel.ahead.resize(got > 0 ? static_cast<size_t>(got) : 0);
        if (got < 0) return kFtIoError;
    }
    *waiting = static_cast<uint32_t>(channel.Waiting());
    return kFtOk;
}

// Bytes read ahead first; only when there are none, what the chip sends now.
int Read(void*, Handle handle, uint8_t* buf, uint32_t len, uint32_t* got) {
    Channel& channel = ChannelOf(handle);
    *got = 0;
    if (channel.Waiting() > 0) {
        const size_t taken = std::min(static_cast<size_t>(len), channel.Waiting());
        std::memcpy(buf, channel.ahead.data() + channel.aheadPos, taken);
        channel.aheadPos += taken;
        *got = static_cast<uint32_t>(taken);
        return kFtOk;
    }
    const int arrived = ftdi_read_data(channel.usb, buf, static_cast<int>(len));
    if (arrived < 0) return kFtIoError;
    *got = static_cast<uint32_t>(arrived);
    return kFtOk;
}

}  // namespace

const DeviceOps kMachineDevices{nullptr,    Load,       Count, Open,        Info, Close,
                                SetLatency, SetBitMode, Write, QueueStatus, Read};

}  // namespace ftdi
