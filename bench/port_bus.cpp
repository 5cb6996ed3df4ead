#include "bench/port_bus.h"

namespace bench {
namespace {

uint8_t OpsIn8(void* ctx, uint16_t port) { return static_cast<PortBus*>(ctx)->In8(port); }
uint16_t OpsIn16(void* ctx, uint16_t port) { return static_cast<PortBus*>(ctx)->In16(port); }
uint32_t OpsIn32(void* ctx, uint16_t port) { return static_cast<PortBus*>(ctx)->In32(port); }
void OpsOut8(void* ctx, uint16_t port, uint8_t v) { static_cast<PortBus*>(ctx)->Out8(port, v); }
void OpsOut16(void* ctx, uint16_t port, uint16_t v) { static_cast<PortBus*>(ctx)->Out16(port, v); }
void OpsOut32(void* ctx, uint16_t port, uint32_t v) { static_cast<PortBus*>(ctx)->Out32(port, v); }
int OpsOpen(void*) { return 0; }

}  // namespace

void PortBus::Attach(uint16_t first, uint16_t count, PortDevice* device) {
    ranges_.push_back({first, count, device});
    ops_ = {this, OpsIn8, OpsIn16, OpsIn32, OpsOut8, OpsOut16, OpsOut32, OpsOpen};
}

PortDevice* PortBus::Find(uint16_t port) const {
    for (const auto& r : ranges_) {
        if (port >= r.first && port - r.first < r.count) return r.device;
    }
    return nullptr;
}

uint8_t PortBus::RawIn8(uint16_t port) {
    PortDevice* d = Find(port);
    return d ? d->In8(port) : 0xFF;
}

void PortBus::RawOut8(uint16_t port, uint8_t value) {
    if (PortDevice* d = Find(port)) d->Out8(port, value);
}

uint8_t PortBus::In8(uint16_t port) {
    ++counters_.reads;
    clock_.AdvanceUs(cycleUs_);
    return RawIn8(port);
}

void PortBus::Out8(uint16_t port, uint8_t value) {
    ++counters_.writes;
    clock_.AdvanceUs(cycleUs_);
    RawOut8(port, value);
}

uint16_t PortBus::In16(uint16_t port) {
    ++counters_.reads;
    clock_.AdvanceUs(cycleUs_);
    return static_cast<uint16_t>(RawIn8(port) | RawIn8(static_cast<uint16_t>(port + 1)) << 8);
}

void PortBus::Out16(uint16_t port, uint16_t value) {
    ++counters_.writes;
    clock_.AdvanceUs(cycleUs_);
    RawOut8(port, static_cast<uint8_t>(value));
    RawOut8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint32_t PortBus::In32(uint16_t port) {
    ++counters_.reads;
    clock_.AdvanceUs(cycleUs_);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | RawIn8(static_cast<uint16_t>(port + i));
    return v;
}

void PortBus::Out32(uint16_t port, uint32_t value) {
    ++counters_.writes;
    clock_.AdvanceUs(cycleUs_);
    for (int i = 0; i < 4; ++i) RawOut8(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace bench
