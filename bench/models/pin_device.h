// A device wired to the low pins (ADBUS0-7) of an FTDI channel, seen from the pins: the channel
// tells it every change of the levels it drives, and reads back the levels on the pins.
//
// Time on the pins is counted in thirds of a nanosecond (PinTime), so that the period of the
// MPSSE's 60 MHz master clock (50), the time of a byte on the USB (75 on a hi-speed chip) and a
// microsecond of the board's clock (3000) are all whole numbers of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using PinTime = uint64_t;
constexpr PinTime kPinTimePerUs = 3000;
constexpr PinTime kPinTimePerNs = 3;

constexpr PinTime PinTimeOfUs(uint64_t us) {
    return us * kPinTimePerUs;
}
// Whole microseconds, rounded up: the board's clock never runs behind what happened on the pins.
constexpr uint64_t UsOfPinTime(PinTime t) {
    return (t + kPinTimePerUs - 1) / kPinTimePerUs;
}

// The low pins as the MPSSE names them.
constexpr uint8_t kPinSck = 0x01;  // ADBUS0 TCK/SK: SPI SCK, I2C SCL
constexpr uint8_t kPinDo = 0x02;   // ADBUS1 TDI/DO: SPI MOSI, I2C SDA driven
constexpr uint8_t kPinDi = 0x04;   // ADBUS2 TDO/DI: SPI MISO, I2C SDA read back
constexpr uint8_t kPinCs = 0x08;   // ADBUS3 TMS/CS: SPI chip select, active low

class PinDevice {
  public:
    virtual ~PinDevice() = default;
    // The channel's outputs from `at` on: `value` on the pins whose `dir` bit is set; the other
    // pins are the channel's inputs and their `value` bits mean nothing.
    virtual void Drive(uint8_t value, uint8_t dir, PinTime at) = 0;
    // The levels on the pins as the channel reads them, those it drives itself included.
    virtual uint8_t Levels() const = 0;
    // What the device saw the host do against its protocol, one line each, in order.
    virtual std::vector<std::string> Problems() const { return {}; }
};

}  // namespace bench
