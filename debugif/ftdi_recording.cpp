#include "debugif/ftdi_recording.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>

#include "platform/port_recording.h"

namespace ftdi {
namespace {

struct UsbRecorder {
    const DeviceOps* below = nullptr;
    std::map<Handle, std::string> names;  // the channel of each open handle
};

UsbRecorder recorder;

const DeviceOps& Below() {
    return *recorder.below;
}

void RecordTransfer(Handle handle, bool write, const uint8_t* bytes, uint32_t len) {
    std::string line(64 + 3 * static_cast<size_t>(len), '\0');
    int n = std::snprintf(line.data(), line.size(), "%" PRIu64 " %s %s %" PRIu32 " bytes",
                          plat::RecordingTimeUs(), write ? "usb-write" : "usb-read",
                          recorder.names[handle].c_str(), len);
    for (uint32_t i = 0; i < len; ++i)
        n += std::snprintf(line.data() + n, line.size() - static_cast<size_t>(n), " %02x",
                           bytes[i]);
    plat::RecordLine(line.data(), static_cast<size_t>(n));
}

int Load(void*) {
    return Below().load(Below().ctx);
}
int Count(void*, uint32_t* devices) {
    return Below().count(Below().ctx, devices);
}
int Open(void*, uint32_t index, Handle* handle) {
    const int status = Below().open(Below().ctx, index, handle);
    if (status == kFtOk) recorder.names[*handle] = "dev" + std::to_string(index);
    return status;
}
int Info(void*, Handle handle, DeviceInfo* info) {
    const int status = Below().info(Below().ctx, handle, info);
    if (status == kFtOk && info->serial[0]) recorder.names[handle] = info->serial;
    return status;
}
int Close(void*, Handle handle) {
    recorder.names.erase(handle);
    return Below().close(Below().ctx, handle);
}
int SetLatency(void*, Handle handle, uint8_t ms) {
    return Below().setLatency(Below().ctx, handle, ms);
}
int SetBitMode(void*, Handle handle, uint8_t mask, uint8_t mode) {
    return Below().setBitMode(Below().ctx, handle, mask, mode);
}
int Write(void*, Handle handle, const uint8_t* bytes, uint32_t len, uint32_t* written) {
    const int status = Below().write(Below().ctx, handle, bytes, len, written);
    if (status == kFtOk) RecordTransfer(handle, true, bytes, *written);
    return status;
}
int QueueStatus(void*, Handle handle, uint32_t* waiting) {
    return Below().queueStatus(Below().ctx, handle, waiting);
}
int Read(void*, Handle handle, uint8_t* buf, uint32_t len, uint32_t* got) {
    const int status = Below().read(Below().ctx, handle, buf, len, got);
    if (status == kFtOk) RecordTransfer(handle, false, buf, *got);
    return status;
}

constexpr DeviceOps kRecordingDevices{nullptr,    Load,  Count, Open,        Info, Close,
                                      SetLatency, SetBitMode, Write, QueueStatus, Read};

}  // namespace

void RecordUsbWhileRecording() {
    if (!plat::Recording()) return;
    recorder.below = &Devices();
    recorder.names.clear();
    InstallFtdiDevices(&kRecordingDevices);
}

}  // namespace ftdi
