// What hangs on an FTDI channel's pins in the tests of the MPSSE: it records every change the
// channel drives, with its time, and drives DI from bytes it shifts out MSB first, a new bit
// after each falling edge of SCK (as an SPI mode-0 device does).
#pragma once

#include <cstdint>
#include <vector>

#include "bench/models/pin_device.h"

namespace bench::testing {

class PinProbe : public PinDevice {
  public:
    struct Change {
        uint8_t value;
        uint8_t dir;
        PinTime at;
    };

    void Drive(uint8_t value, uint8_t dir, PinTime at) override {
        const bool fell = Sck() && !(value & dir & kPinSck);
        changes.push_back({value, dir, at});
        if (fell) ++diBit;
    }
    uint8_t Levels() const override {
        const uint8_t dir = changes.empty() ? 0 : changes.back().dir;
        const uint8_t value = changes.empty() ? 0 : changes.back().value;
        uint8_t inputs = 0xFF;
        if (!DiLevel()) inputs &= static_cast<uint8_t>(~kPinDi);
        return static_cast<uint8_t>((value & dir) | (inputs & ~dir));
    }

    // The level the probe drives on DI now: the current bit of `di`, high once they are out.
    bool DiLevel() const {
        const size_t byte = diBit / 8;
        if (byte >= di.size()) return true;
        return (di[byte] >> (7 - diBit % 8)) & 1;
    }
    bool Sck() const {
        return !changes.empty() && (changes.back().value & changes.back().dir & kPinSck);
    }

    // The times of the rising edges of SCK, and DO at each of them.
    std::vector<PinTime> RisingTimes() const {
        std::vector<PinTime> t;
        ForEachRising([&](const Change& c) { t.push_back(c.at); });
        return t;
    }
    std::vector<int> DoAtRising() const {
        std::vector<int> bits;
        ForEachRising([&](const Change& c) { bits.push_back((c.value & kPinDo) ? 1 : 0); });
        return bits;
    }

    std::vector<Change> changes;
    std::vector<uint8_t> di;
    size_t diBit = 0;

  private:
    template <class F>
    void ForEachRising(F f) const {
        bool high = false;
        for (const Change& c : changes) {
            const bool now = (c.value & c.dir & kPinSck) != 0;
            if (now && !high) f(c);
            high = now;
        }
    }
};

}  // namespace bench::testing
