// The log of a scripted first EC's inner accesses: one line a call ("W F904 12 34", "R F901 80",
// a failed one led by '!'), each access costing virtual time, and the nth access from a point on
// made to fail.
#pragma once

#include <cstdint>
#include <string>

#include "ecaccess/ec_connection.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"

namespace ectest {

class InnerAccessLog {
  public:
    // An access of the tool costs this much: the time-out of a never-served mailbox is a few
    // thousand status polls.
    static constexpr uint64_t kAccessUs = 1000;

    explicit InnerAccessLog(plat::VirtualClock& clock) : clock_(clock) {}

    const std::string& Text() const { return log_; }
    void Clear() { log_.clear(); }
    uint64_t Accesses() const { return accesses_; }
    // The nth access from now (1: the next) fails.
    void FailAt(uint64_t nth) { failAt_ = accesses_ + nth; }

    // Counts and times one access; false when it is the one to fail.
    bool Take() {
        ++accesses_;
        clock_.AdvanceUs(kAccessUs);
        return accesses_ != failAt_;
    }
    int Failed(char dir, uint32_t addr) {
        char line[32];
        plat::Format(line, sizeof line, "!%c %04X\n", dir, static_cast<unsigned>(addr));
        log_ += line;
        plat::Printf("Inner access failed.\n");
        return 0;
    }
    void Note(char dir, uint32_t addr, const uint8_t* buf, int32_t len) {
        char line[16];
        plat::Format(line, sizeof line, "%c %04X", dir, static_cast<unsigned>(addr));
        log_ += line;
        for (int32_t i = 0; i < len; ++i) {
            plat::Format(line, sizeof line, " %02X", buf[i]);
            log_ += line;
        }
        log_ += '\n';
    }

  private:
    plat::VirtualClock& clock_;
    std::string log_;
    uint64_t accesses_ = 0;
    uint64_t failAt_ = 0;
};

// The EcBus operations of a scripted first EC `Chip`, every call logged in its InnerAccessLog:
// the chip gives ReadByte(addr), WriteByte(addr, value), AccessLog() and TakeAccess() (its log's
// Take, after whatever the chip does at each access).
template <class Chip>
struct LoggedBus {
    static int Close(void*) { return 1; }

    static int Read(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
        Chip& chip = *static_cast<Chip*>(ctx);
        if (!chip.TakeAccess()) return chip.AccessLog().Failed('R', addr);
        for (int32_t i = 0; i < len; ++i)
            buf[i] = chip.ReadByte(static_cast<uint16_t>(addr + i));
        chip.AccessLog().Note('R', addr, buf, len);
        return 1;
    }

    static int Write(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
        Chip& chip = *static_cast<Chip*>(ctx);
        if (!chip.TakeAccess()) return chip.AccessLog().Failed('W', addr);
        chip.AccessLog().Note('W', addr, buf, len);
        for (int32_t i = 0; i < len; ++i)
            chip.WriteByte(static_cast<uint16_t>(addr + i), buf[i]);
        return 1;
    }

    static EcBus Of(Chip* chip) { return {chip, Close, Read, Write, _CONN_IDX}; }
};

}  // namespace ectest
