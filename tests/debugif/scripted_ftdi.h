// A scripted set of FTDI devices in place of the machine's: each written stream is recorded, the
// chip's answers come from a script of replies (each made available a set time after the write
// that provokes it), any call can be made to fail, and every poll of the receive queue costs one
// millisecond of the board's virtual clock, as a USB round trip costs time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "debugif/ftdi_device.h"
#include "platform/virtual_clock.h"

namespace ftditest {

using Bytes = std::vector<uint8_t>;

enum class Call { Load, Count, Open, Info, Close, Latency, BitMode, Write, Queue, Read };

struct Device {
    std::string description;
    std::string serial;
    uint32_t type = ftdi::kTypeFt2232H;
    bool opens = true;  // false: held by another program
};

struct Reply {
    Bytes bytes;
    uint32_t afterMs = 0;  // virtual time from the write to the bytes' arrival
};

class ScriptedFtdi {
  public:
    static constexpr uint32_t kPollMs = 1;
    static constexpr int kFailStatus = 4;  // FT_IO_ERROR

    explicit ScriptedFtdi(plat::VirtualClock& clock);  // installs itself
    ~ScriptedFtdi();
    ScriptedFtdi(const ScriptedFtdi&) = delete;
    ScriptedFtdi& operator=(const ScriptedFtdi&) = delete;

    // ---- Script -------------------------------------------------------------------------------
    std::vector<Device> devices;
    bool library = true;
    // The answers of the coming writes, one per write in order; a write without one gets none.
    std::deque<Reply> replies;
    // When set, the answer of a write that has no reply in the script.
    std::function<Bytes(const Bytes& written)> answer;
    // Bytes a write takes at most (a short write); unlimited by default.
    uint32_t writeLimit = UINT32_MAX;
    // Bytes a poll of the queue reports at most.
    uint32_t pollLimit = UINT32_MAX;
    // Makes the `nth` call (1-based) of a kind fail, or every one with nth 0.
    void Fail(Call call, int nth = 0) { failAt_[call] = nth; }
    // Back to no devices, no script and an empty record.
    void Reset();

    // ---- Record -------------------------------------------------------------------------------
    std::vector<Bytes> writes;     // every stream written, in order
    std::vector<std::string> log;  // every call: "open 1", "bitmode 00 02", "write 9", ...
    // Whether the log holds `first` and, after it, `then`.
    bool LoggedInOrder(const std::string& first, const std::string& then) const {
        auto at = std::find(log.begin(), log.end(), first);
        return at != log.end() && std::find(at, log.end(), then) != log.end();
    }
    std::vector<uint32_t> closed;   // indices of the devices closed, in order
    std::vector<uint32_t> openNow;  // indices of the devices open at present

    // The bytes the chip has sent and nobody has read yet (arrived or still on their way).
    size_t Unread() const;
    static uint32_t IndexOf(ftdi::Handle handle);

  private:
    struct Pending {
        uint8_t byte;
        uint64_t arrivesUs;
    };

    bool Fails(Call call);
    uint32_t Arrived() const;

    static ScriptedFtdi& Self(void* ctx) { return *static_cast<ScriptedFtdi*>(ctx); }
    static int Load(void* ctx);
    static int Count(void* ctx, uint32_t* devices);
    static int Open(void* ctx, uint32_t index, ftdi::Handle* handle);
    static int Info(void* ctx, ftdi::Handle handle, ftdi::DeviceInfo* info);
    static int Close(void* ctx, ftdi::Handle handle);
    static int SetLatency(void* ctx, ftdi::Handle handle, uint8_t ms);
    static int SetBitMode(void* ctx, ftdi::Handle handle, uint8_t mask, uint8_t mode);
    static int Write(void* ctx, ftdi::Handle handle, const uint8_t* bytes, uint32_t len,
                     uint32_t* written);
    static int QueueStatus(void* ctx, ftdi::Handle handle, uint32_t* waiting);
    static int Read(void* ctx, ftdi::Handle handle, uint8_t* buf, uint32_t len, uint32_t* got);

    plat::VirtualClock& clock_;
    std::map<Call, int> failAt_;
    std::map<Call, int> calls_;
    std::deque<Pending> pending_;
    ftdi::DeviceOps ops_;
};

// `count` copies of the pin command 0x80 value direction.
Bytes Pins(uint8_t value, uint8_t dir, size_t count = 1);
Bytes Cat(std::initializer_list<Bytes> parts);

}  // namespace ftditest
