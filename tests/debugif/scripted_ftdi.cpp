#include "tests/debugif/scripted_ftdi.h"

#include <algorithm>
#include <cstdio>

namespace ftditest {

ScriptedFtdi::ScriptedFtdi(plat::VirtualClock& clock)
    : clock_(clock), ops_{this,       Load,       Count, Open,        Info, Close,
                          SetLatency, SetBitMode, Write, QueueStatus, Read} {
    ftdi::InstallFtdiDevices(&ops_);
}

ScriptedFtdi::~ScriptedFtdi() {
    ftdi::InstallFtdiDevices(nullptr);
}

void ScriptedFtdi::Reset() {
    devices.clear();
    library = true;
    replies.clear();
    answer = nullptr;
    writeLimit = UINT32_MAX;
    pollLimit = UINT32_MAX;
    writes.clear();
    log.clear();
    closed.clear();
    openNow.clear();
    failAt_.clear();
    calls_.clear();
    pending_.clear();
}

bool ScriptedFtdi::Fails(Call call) {
    const int nth = ++calls_[call];
    const auto fail = failAt_.find(call);
    return fail != failAt_.end() && (fail->second == 0 || fail->second == nth);
}

size_t ScriptedFtdi::Unread() const {
    return pending_.size();
}

uint32_t ScriptedFtdi::Arrived() const {
    const auto late = std::find_if(pending_.begin(), pending_.end(),
                                   [&](const Pending& p) { return p.arrivesUs > clock_.NowUs(); });
    return static_cast<uint32_t>(late - pending_.begin());
}

uint32_t ScriptedFtdi::IndexOf(ftdi::Handle handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) - 1);
}

int ScriptedFtdi::Load(void* ctx) {
    ScriptedFtdi& self = Self(ctx);
    self.log.push_back("load");
    return self.library && !self.Fails(Call::Load) ? 1 : 0;
}

int ScriptedFtdi::Count(void* ctx, uint32_t* devices) {
    ScriptedFtdi& self = Self(ctx);
    self.log.push_back("count");
    if (self.Fails(Call::Count)) return kFailStatus;
    *devices = static_cast<uint32_t>(self.devices.size());
    return ftdi::kFtOk;
}

int ScriptedFtdi::Open(void* ctx, uint32_t index, ftdi::Handle* handle) {
    ScriptedFtdi& self = Self(ctx);
    self.log.push_back("open " + std::to_string(index));
    if (self.Fails(Call::Open) || index >= self.devices.size() || !self.devices[index].opens)
        return 3;  // FT_DEVICE_NOT_OPENED
    self.openNow.push_back(index);
    *handle = reinterpret_cast<ftdi::Handle>(static_cast<uintptr_t>(index) + 1);
    return ftdi::kFtOk;
}

int ScriptedFtdi::Info(void* ctx, ftdi::Handle handle, ftdi::DeviceInfo* info) {
    ScriptedFtdi& self = Self(ctx);
    const uint32_t index = IndexOf(handle);
    self.log.push_back("info " + std::to_string(index));
    if (self.Fails(Call::Info)) return kFailStatus;
    const Device& device = self.devices.at(index);
    info->type = device.type;
    std::snprintf(info->serial, sizeof info->serial, "%s", device.serial.c_str());
    std::snprintf(info->description, sizeof info->description, "%s", device.description.c_str());
    return ftdi::kFtOk;
}

int ScriptedFtdi::Close(void* ctx, ftdi::Handle handle) {
    ScriptedFtdi& self = Self(ctx);
    const uint32_t index = IndexOf(handle);
    self.log.push_back("close " + std::to_string(index));
    self.closed.push_back(index);
    std::erase(self.openNow, index);
    return self.Fails(Call::Close) ? kFailStatus : ftdi::kFtOk;
}

int ScriptedFtdi::SetLatency(void* ctx, ftdi::Handle, uint8_t ms) {
    ScriptedFtdi& self = Self(ctx);
    self.log.push_back("latency " + std::to_string(ms));
    return self.Fails(Call::Latency) ? kFailStatus : ftdi::kFtOk;
}

int ScriptedFtdi::SetBitMode(void* ctx, ftdi::Handle, uint8_t mask, uint8_t mode) {
    ScriptedFtdi& self = Self(ctx);
    char text[32];
    std::snprintf(text, sizeof text, "bitmode %02X %02X", mask, mode);
    self.log.push_back(text);
    return self.Fails(Call::BitMode) ? kFailStatus : ftdi::kFtOk;
}

int ScriptedFtdi::Write(void* ctx, ftdi::Handle, const uint8_t* bytes, uint32_t len,
                        uint32_t* written) {
    ScriptedFtdi& self = Self(ctx);
    self.log.push_back("write " + std::to_string(len));
    if (self.Fails(Call::Write)) return kFailStatus;
    *written = std::min(len, self.writeLimit);
    self.writes.emplace_back(bytes, bytes + *written);
    if (self.replies.empty() && !self.answer) return ftdi::kFtOk;
    Reply reply;
    if (self.replies.empty()) {
        reply.bytes = self.answer(self.writes.back());
    } else {
        reply = self.replies.front();
        self.replies.pop_front();
    }
    for (uint8_t b : reply.bytes)
        self.pending_.push_back({b, self.clock_.NowUs() + reply.afterMs * 1000ull});
    return ftdi::kFtOk;
}

int ScriptedFtdi::QueueStatus(void* ctx, ftdi::Handle, uint32_t* waiting) {
    ScriptedFtdi& self = Self(ctx);
    self.log.push_back("queue");
    self.clock_.AdvanceMs(kPollMs);
    if (self.Fails(Call::Queue)) return kFailStatus;
    *waiting = std::min(self.Arrived(), self.pollLimit);
    return ftdi::kFtOk;
}

int ScriptedFtdi::Read(void* ctx, ftdi::Handle, uint8_t* buf, uint32_t len, uint32_t* got) {
    ScriptedFtdi& self = Self(ctx);
    self.log.push_back("read " + std::to_string(len));
    if (self.Fails(Call::Read)) return kFailStatus;
    *got = std::min(len, self.Arrived());
    for (uint32_t i = 0; i < *got; ++i) {
        buf[i] = self.pending_.front().byte;
        self.pending_.pop_front();
    }
    return ftdi::kFtOk;
}

Bytes Pins(uint8_t value, uint8_t dir, size_t count) {
    Bytes out;
    for (size_t i = 0; i < count; ++i)
        out.insert(out.end(), {0x80, value, dir});
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace ftditest
