// The host's I/O port space on a simulated board: devices claim port ranges, every access is
// counted and costs bus time on the board's virtual clock, and faults can be planted on it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/virtual_clock.h"

namespace bench {

// A device on the port bus, seen from the hardware side.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t In8(uint16_t port) = 0;
    virtual void Out8(uint16_t port, uint8_t value) = 0;
};

struct PortCounters {
    uint64_t reads = 0;
    uint64_t writes = 0;
    uint64_t Total() const { return reads + writes; }
};

class PortBus {
public:
    // One LPC I/O cycle.
    static constexpr uint64_t kDefaultCycleUs = 1;

    explicit PortBus(plat::VirtualClock& clock) : clock_(clock) {}

    void Attach(uint16_t first, uint16_t count, PortDevice* device);

    // Accesses as the host makes them; a port nobody claims reads 0xFF. Wider accesses are split
    // into bytes, low port first, and count as one operation.
    uint8_t In8(uint16_t port);
    void Out8(uint16_t port, uint8_t value);
    uint16_t In16(uint16_t port);
    void Out16(uint16_t port, uint16_t value);
    uint32_t In32(uint16_t port);
    void Out32(uint16_t port, uint32_t value);

    const PortCounters& Counters() const { return counters_; }
    void ResetCounters() { counters_ = {}; }
    void SetCycleUs(uint64_t us) { cycleUs_ = us; }
    plat::VirtualClock& Clock() { return clock_; }

    // Ports for the platform layer: install with plat::InstallPorts(&bus.Ops()).
    const plat::PortOps& Ops() const { return ops_; }

private:
    struct Range {
        uint16_t first;
        uint16_t count;
        PortDevice* device;
    };
    PortDevice* Find(uint16_t port) const;
    uint8_t RawIn8(uint16_t port);
    void RawOut8(uint16_t port, uint8_t value);

    plat::VirtualClock& clock_;
    std::vector<Range> ranges_;
    PortCounters counters_;
    uint64_t cycleUs_ = kDefaultCycleUs;
    plat::PortOps ops_;
};

}  // namespace bench
