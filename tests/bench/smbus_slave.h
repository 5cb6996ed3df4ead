// A small SMBus slave for the bench's own tests: a 256-byte register file whose command byte is
// the register pointer. Writes store at the pointer, reads return from it, both advancing it; a
// block read sends `blockCount` first (the pointer's byte when it is 0). Every wire event is
// logged as text: "S W", "S R", "W 12", "R 34", "R 56 last", "P".
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/models/smbus_device.h"

namespace bench::testing {

class RegisterSlave : public SmbusDevice {
  public:
    bool Start(bool read) override {
        Log(read ? "S R" : "S W");
        reading_ = read;
        first_ = true;
        return true;
    }
    bool Write(uint8_t value) override {
        Log("W %02x", value);
        if (first_) {
            pointer = value;
            first_ = false;
            return true;
        }
        regs[pointer++] = value;
        return true;
    }
    uint8_t Read(bool last) override {
        uint8_t value = CountNext() ? blockCount : regs[pointer++];
        Log(last ? "R %02x last" : "R %02x", value);
        return value;
    }
    void Stop() override { Log("P"); }
    uint64_t Stretch() override { return stretchUs; }

    std::array<uint8_t, 256> regs{};
    uint8_t pointer = 0;
    uint8_t blockCount = 0;  // sent first on a block read when not 0
    uint64_t stretchUs = 0;
    std::string log;

  private:
    bool CountNext() {
        if (!reading_ || !blockCount || !first_) return false;
        first_ = false;
        return true;
    }
    template <class... A>
    void Log(const char* fmt, A... a) {
        if (!log.empty()) log += ", ";
        if constexpr (sizeof...(a) == 0) {
            log += fmt;
        } else {
            char line[16];
            std::snprintf(line, sizeof line, fmt, a...);
            log += line;
        }
    }
    bool reading_ = false;
    bool first_ = false;
};

}  // namespace bench::testing
