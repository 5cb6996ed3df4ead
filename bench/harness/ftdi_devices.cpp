/*
 * Answers the device-call table on behalf of the simulated FTDI chips. A program calls through a
 * table of static functions, and each recovers the list from the context pointer. Apart from
 * loading, every call is charged against the budget first; listing and opening then work on the
 * plugged-in channels, while the other calls turn the handle back into its channel and forward to
 * it. A handle is simply the channel's address, so the chips must outlive their use here.
 */
#include "bench/harness/ftdi_devices.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bench/models/port_bus.h"
#include "platform/platform.h"

namespace bench {
namespace {

// Cuts text that does not fit and always terminates it: with size 16, a 20-character text keeps 15
// characters and the terminator. The size must be at least 1, since size - 1 would wrap at zero.
void CopyText(char* to, size_t size, const std::string& text) {
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

}  // namespace

FtdiDeviceList::FtdiDeviceList(plat::VirtualClock& clock)
    : clock_(clock), ops_{this,       Load,       Count, Open,        Info, Close,
                          SetLatency, SetBitMode, Write, QueueStatus, Read} {}

std::vector<FtdiChannel*> FtdiDeviceList::Listed() const {
    std::vector<FtdiChannel*> listed;
    for (FtdiChip* chip : chips_) {
        if (!chip->Plugged()) continue;
        for (size_t i = 0; i < chip->ChannelCount(); ++i)
            listed.push_back(&chip->Channel(i));
    }
    return listed;
}

// Compares addresses without dereferencing the handle, so null or a foreign value just finds
// nothing. Unplugged chips are searched too, unlike in Listed, so a handle opened earlier still
// reaches its channel.
FtdiChannel* FtdiDeviceList::ChannelOf(ftdi::Handle handle) const {
    for (FtdiChip* chip : chips_) {
        for (size_t i = 0; i < chip->ChannelCount(); ++i) {
            if (&chip->Channel(i) == handle) return &chip->Channel(i);
        }
    }
    return nullptr;
}

void FtdiDeviceList::SetCallBudget(uint64_t maxCalls) {
    // The limit is stored as an absolute call count: after 20 calls, a budget of 5 gives 25, so
    // calls 21 to 25 pass and call 26 is the first refused.
    budget_ = maxCalls ? calls_ + maxCalls : 0;
    budgetExceeded_ = false;
}

bool FtdiDeviceList::Charge() {
    ++calls_;
    if (interruptAt_ && calls_ >= interruptAt_) {
        // Cleared before raising, because the bench's interrupt handler throws and control may not
        // return here; the interrupt thus comes once.
        interruptAt_ = 0;
        plat::RaiseInterrupt();
    }
    if (budget_ && calls_ > budget_) budgetExceeded_ = true;
    if (!budgetExceeded_) return true;
    if (calls_ > budget_ + PortBus::kAbortAfterOps) throw BusAborted{};
    // Refused calls still take simulated time, so a loop waiting on the clock can reach its
    // time-out.
    clock_.AdvanceUs(PortBus::kOverBudgetCostUs);
    return false;
}

FtdiChannel* FtdiDeviceList::Serve(ftdi::Handle handle, int& status) {
    if (!Charge()) {
        status = kFtIoError;
        return nullptr;
    }
    FtdiChannel* channel = ChannelOf(handle);
    // This status counts only when the channel is null; callers with a channel return that
    // channel's own status instead.
    status = kFtInvalidHandle;
    return channel;
}

int FtdiDeviceList::Load(void*) {
    return 1;
}

int FtdiDeviceList::Count(void* ctx, uint32_t* devices) {
    FtdiDeviceList& self = Self(ctx);
    *devices = 0;
    if (!self.Charge()) return kFtIoError;
    self.clock_.AdvanceUs(kListUs);
    *devices = static_cast<uint32_t>(self.Listed().size());
    return kFtOk;
}

int FtdiDeviceList::Open(void* ctx, uint32_t index, ftdi::Handle* handle) {
    FtdiDeviceList& self = Self(ctx);
    *handle = nullptr;
    if (!self.Charge()) return kFtIoError;
    const std::vector<FtdiChannel*> listed = self.Listed();
    // The index is looked up in a list built afresh, so plugging or unplugging a chip after Count
    // can shift what it refers to.
    if (index >= listed.size()) {
        self.clock_.AdvanceUs(kListUs);
        return kFtDeviceNotFound;
    }
    const int status = listed[index]->Open();
    if (status == kFtOk) *handle = listed[index];
    return status;
}

int FtdiDeviceList::Info(void* ctx, ftdi::Handle handle, ftdi::DeviceInfo* info) {
    int status = kFtOk;
    FtdiChannel* channel = Self(ctx).Serve(handle, status);
    if (!channel) return status;
    std::string serial;
    std::string description;
    status = channel->Info(info->type, serial, description);
    if (status != kFtOk) return status;
    CopyText(info->serial, sizeof info->serial, serial);
    CopyText(info->description, sizeof info->description, description);
    return kFtOk;
}

int FtdiDeviceList::Close(void* ctx, ftdi::Handle handle) {
    int status = kFtOk;
    FtdiChannel* channel = Self(ctx).Serve(handle, status);
    return channel ? channel->Close() : status;
}

int FtdiDeviceList::SetLatency(void* ctx, ftdi::Handle handle, uint8_t ms) {
    int status = kFtOk;
    FtdiChannel* channel = Self(ctx).Serve(handle, status);
    return channel ? channel->SetLatency(ms) : status;
}

int FtdiDeviceList::SetBitMode(void* ctx, ftdi::Handle handle, uint8_t mask, uint8_t mode) {
    int status = kFtOk;
    FtdiChannel* channel = Self(ctx).Serve(handle, status);
    return channel ? channel->SetBitMode(mask, mode) : status;
}

int FtdiDeviceList::Write(void* ctx, ftdi::Handle handle, const uint8_t* bytes, uint32_t len,
                          uint32_t* written) {
    *written = 0;
    int status = kFtOk;
    FtdiChannel* channel = Self(ctx).Serve(handle, status);
    return channel ? channel->Write(bytes, len, *written) : status;
}

int FtdiDeviceList::QueueStatus(void* ctx, ftdi::Handle handle, uint32_t* waiting) {
    *waiting = 0;
    int status = kFtOk;
    FtdiChannel* channel = Self(ctx).Serve(handle, status);
    return channel ? channel->QueueStatus(*waiting) : status;
}

int FtdiDeviceList::Read(void* ctx, ftdi::Handle handle, uint8_t* buf, uint32_t len,
                         uint32_t* got) {
    *got = 0;
    int status = kFtOk;
    FtdiChannel* channel = Self(ctx).Serve(handle, status);
    return channel ? channel->Read(buf, len, *got) : status;
}

}  // namespace bench
