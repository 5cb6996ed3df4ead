// The SPI side of an EC's Vux debug interface, wired to an FTDI channel's low pins: SCK on
// ADBUS0, MOSI on ADBUS1, MISO on ADBUS2, chip select (active low, pulled up) on ADBUS3.
//
// SPI mode 0: chip select low frames one command; the interface takes MOSI on each rising edge
// of SCK, MSB first, and changes MISO after each falling edge; the host may sample MISO on the
// falling edge (as the MPSSE's 0x24 does), since the line changes only after it. While the
// interface has nothing to say, and while chip select is high, MISO reads 0xFF (pulled up).
// Bytes the host clocks after a command while its answer comes out are not taken as commands.
//
// The interface sleeps at power-up and after a disable (F3): the first chip-select frame then
// wakes it and is not taken (MISO stays high); the next frame is served.
//
// Problems(): chip select going low while SCK is high (not mode 0), chip select rising in the
// middle of a byte, the adapter driving MISO while the interface is selected; then the target's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/models/pin_device.h"
#include "bench/models/problem_log.h"
#include "bench/models/vux_target.h"

namespace bench {

struct VuxLinkCounters {
    uint64_t frames = 0;  // SPI: chip-select frames; I2C: transactions addressed to the target
    uint64_t bytes = 0;   // bytes the target took or sent, handshake bytes included
};

class VuxSpiLink : public PinDevice {
  public:
    explicit VuxSpiLink(std::unique_ptr<VuxTarget> target);

    void Drive(uint8_t value, uint8_t dir, PinTime at) override;
    uint8_t Levels() const override;
    std::vector<std::string> Problems() const override;

    VuxTarget& Target() { return *target_; }
    const VuxTarget& Target() const { return *target_; }
    bool Asleep() const { return asleep_; }
    bool Selected() const { return selected_; }
    const VuxLinkCounters& Counters() const { return counters_; }

  private:
    void Select(bool sckHigh);
    void Deselect();
    void Rising(bool mosi, PinTime at);
    void Falling();
    bool Answering() const { return selected_ && !asleep_ && !target_->Silent(); }
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    std::unique_ptr<VuxTarget> target_;
    uint8_t hostValue_ = 0;
    uint8_t hostDir_ = 0;
    bool cs_ = true;
    bool sck_ = false;
    bool selected_ = false;
    bool asleep_ = true;
    int bits_ = 0;
    uint8_t in_ = 0;
    uint8_t out_ = 0xFF;
    bool settled_ = false;
    bool misoNoted_ = false;
    VuxLinkCounters counters_;
    ProblemLog problems_{"vux spi: "};
};

}  // namespace bench
