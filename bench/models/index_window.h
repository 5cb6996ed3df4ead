// The EC's index I/O window: four host ports at base B through which the host reaches the EC's
// whole 64 KiB space. B + 1 takes the address's high byte, B + 2 its low byte, B + 3 reads or
// writes the byte at the selected address; port B is not used (reads 0xFF). Reading B + 1 or
// B + 2 gives back the latched address byte. Each data-port access is one EC register read or
// write, counted by the chip and by the bus's fault plan.
#pragma once

#include <cstdint>

#include "bench/models/ec_chip.h"
#include "bench/models/port_bus.h"

namespace bench {

class IndexWindow : public PortDevice {
  public:
    static constexpr uint16_t kDefaultBase = 0xFF2C;
    static constexpr uint16_t kPortCount = 4;

    // `bus` (may be null) is the bus the window sits on; EC register faults come from its plan.
    IndexWindow(EcChip& chip, uint16_t base, PortBus* bus = nullptr);

    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;

    uint16_t Base() const { return base_; }
    uint16_t Address() const { return static_cast<uint16_t>(high_ << 8 | low_); }
    EcChip& Chip() { return chip_; }

  private:
    uint8_t ReadData();
    void WriteData(uint8_t value);

    EcChip& chip_;
    uint16_t base_;
    PortBus* bus_;
    // The latched address bytes, each in a word of its own: a data access reads both right after
    // the host wrote one, and a CPU reading one word over two separate byte stores waits for them.
    uint16_t high_ = 0;
    uint16_t low_ = 0;
};

}  // namespace bench
