#include "debugif/vux.h"

#include <algorithm>
#include <iterator>

#include "platform/platform.h"

namespace {

// Commands the target answers at once, without NACKs and an ACK.
constexpr uint8_t kNoAckOpcodes[] = {0x36,      0x3C, kVuxStatus, kVuxId,
                                     kVuxWrite, 0x46, 0x70,       kVuxDisable};

}  // namespace

bool HasAckPhase(uint8_t opcode) {
    return std::find(std::begin(kNoAckOpcodes), std::end(kNoAckOpcodes), opcode) ==
           std::end(kNoAckOpcodes);
}

CVux::~CVux() = default;

void CVux::Queue(const uint8_t* bytes, int32_t len, int32_t respLen, int32_t slow) {
    queue_.push_back(VuxCommand{{bytes, static_cast<size_t>(len)}, respLen, slow});
}

int CVux::ExecuteOne(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) {
    return 0;
}

int CVux::Close() {
    opened_ = 0;
    return CloseSession();
}

int CVux::IsConnected() {
    return opened_;
}

int CVux::SetClock(int32_t) {
    return 0;
}

void CVux::Begin() {
    EnterLock();
    queue_.clear();
}

int CVux::End(uint8_t* out, int32_t) {
    int ok = 1;
    for (const VuxCommand& command : queue_) {
        ok = ExecuteOne(command.bytes.data(), static_cast<int32_t>(command.bytes.size()), out,
                        command.respLen, command.slow);
        if (!ok) break;
        if (out) out += command.respLen;
    }
    LeaveLock();
    return ok;
}

void CVux::Delay(uint32_t) {}

int CVux::CloseSession() {
    int ok = 1;
    if (enabled_ && !Disable()) {
        plat::Printf("VUX-over-%s: Failed to disable VUX\n", CarrierName());
        ok = 0;
    }
    enabled_ = 0;
    halted_ = false;
    return ok;
}

// Which registers are slow depends on the family, and the family is known only once the chip-ID
// probe has read the chip through this link: its reads (0x0508 and 0x0509 among them, slow
// registers of 4F8x, 4F9x, 7DAx, 5D2x, 7A46 and 6E0x) must be given the slow time. A register that
// answers sooner is found all the same inside the longer window: the NACKs before its ACK are
// skipped.
bool CVux::IsSlow(uint32_t addr) const {
    if (!slowRangesBuilt_) return true;
    return std::any_of(slowRanges_.begin(), slowRanges_.end(),
                       [addr](const SlowRange& r) { return r.lo <= addr && addr <= r.hi; });
}

void CVux::QueueRead(uint32_t addr, int32_t count) {
    const uint8_t first[] = {kVuxRead, static_cast<uint8_t>(addr >> 16),
                             static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr)};
    Queue(first, sizeof first, 1, IsSlow(addr));
    for (int32_t i = 1; i < count; ++i) {
        const uint8_t next = kVuxReadNext;
        Queue(&next, 1, 1, IsSlow(addr + static_cast<uint32_t>(i)));
    }
}

void CVux::QueueWrite(uint32_t addr, const uint8_t* data, int32_t len) {
    for (int32_t i = 0; i < len; ++i) {
        uint32_t at = addr + static_cast<uint32_t>(i);
        const uint8_t command[] = {kVuxWrite, static_cast<uint8_t>(at >> 16),
                                   static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at),
                                   data[i]};
        Queue(command, sizeof command, 0, 0);
    }
}

int CVux::Read(uint32_t addr, uint8_t* buf, int32_t len) {
    while (len > 0) {
        int32_t chunk = std::min(len, kVuxChunk);
        Begin();
        QueueRead(addr, chunk);
        if (!End(buf, chunk)) return 0;
        addr += static_cast<uint32_t>(chunk);
        buf += chunk;
        len -= chunk;
    }
    return 1;
}

int CVux::Write(uint32_t addr, const uint8_t* buf, int32_t len) {
    while (len > 0) {
        int32_t chunk = std::min(len, kVuxChunk);
        Begin();
        QueueWrite(addr, buf, chunk);
        if (!End(nullptr, 0)) return 0;
        addr += static_cast<uint32_t>(chunk);
        buf += chunk;
        len -= chunk;
    }
    return 1;
}
