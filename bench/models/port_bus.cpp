#include "bench/models/port_bus.h"

#include <algorithm>

namespace bench {
namespace {

uint8_t OpsIn8(void* ctx, uint16_t port) {
    return static_cast<PortBus*>(ctx)->In8(port);
}
uint16_t OpsIn16(void* ctx, uint16_t port) {
    return static_cast<PortBus*>(ctx)->In16(port);
}
uint32_t OpsIn32(void* ctx, uint16_t port) {
    return static_cast<PortBus*>(ctx)->In32(port);
}
void OpsOut8(void* ctx, uint16_t port, uint8_t v) {
    static_cast<PortBus*>(ctx)->Out8(port, v);
}
void OpsOut16(void* ctx, uint16_t port, uint16_t v) {
    static_cast<PortBus*>(ctx)->Out16(port, v);
}
void OpsOut32(void* ctx, uint16_t port, uint32_t v) {
    static_cast<PortBus*>(ctx)->Out32(port, v);
}
int OpsOpen(void*, uint16_t, uint16_t) {
    return 0;
}

uint16_t Plus(uint16_t port, int i) {
    return static_cast<uint16_t>(port + i);
}

}  // namespace

PortBus::PortBus(plat::VirtualClock& clock)
    : clock_(clock), ops_{this, OpsIn8, OpsIn16, OpsIn32, OpsOut8, OpsOut16, OpsOut32, OpsOpen} {}

void PortBus::Attach(uint16_t first, uint16_t count, PortDevice* device) {
    devices_.Claim(first, count, device, false);
    if (std::find(attached_.begin(), attached_.end(), device) == attached_.end())
        attached_.push_back(device);
}

bool PortBus::AttachWhole(WholeAccessDevice* device) {
    if (!attached_.empty()) return false;
    Attach(0, 0xFFFF, device);
    Attach(0xFFFF, 1, device);
    whole_ = device;
    return true;
}

bool PortBus::IsFree(uint16_t first, uint16_t count) const {
    for (uint32_t p = first; p < uint32_t{first} + count && p <= 0xFFFF; ++p) {
        if (Find(static_cast<uint16_t>(p))) return false;
    }
    return true;
}

void PortBus::Silence(PortDevice* device, bool silent) {
    auto it = std::find(silenced_.begin(), silenced_.end(), device);
    if (silent && it == silenced_.end()) silenced_.push_back(device);
    if (!silent && it != silenced_.end()) silenced_.erase(it);
    Rewatch();
}

bool PortBus::IsListedSilent(const PortDevice* device) const {
    return std::find(silenced_.begin(), silenced_.end(), device) != silenced_.end();
}

void PortBus::SetOperationBudget(uint64_t maxOps) {
    budget_ = maxOps ? counters_.Total() + maxOps : 0;
    budgetExceeded_ = false;
    Rewatch();
}

void PortBus::CutPowerAt(uint64_t nth, std::function<void()> powerLost) {
    cutAt_ = nth ? counters_.Total() + nth : 0;
    powerLost_ = std::move(powerLost);
    Reschedule();
}

void PortBus::Reschedule() {
    if (powerCut_) return;  // every access from the cut on comes to Scheduled
    scheduledAt_ = interruptAt_ && cutAt_ ? std::min(interruptAt_, cutAt_) : interruptAt_ | cutAt_;
    Rewatch();
}

void PortBus::Scheduled() {
    const uint64_t now = counters_.Total();
    if (powerCut_ || (cutAt_ && now >= cutAt_)) {
        CutPower();
        throw PowerCut{};
    }
    if (!interruptAt_ || now < interruptAt_) return;
    interruptAt_ = 0;
    Reschedule();
    plat::RaiseInterrupt();
}

void PortBus::CutPower() {
    if (powerCut_) return;
    powerCut_ = true;
    cutAt_ = 0;
    interruptAt_ = 0;
    scheduledAt_ = 1;
    for (PortDevice* device : attached_)
        Silence(device);
    if (powerLost_) powerLost_();
}

// The helpers of every access below are inline: they run once or more per port operation.
inline bool PortBus::BeginOp(bool write) {
    ++(write ? counters_.writes : counters_.reads);
    if (budgetExceeded_ || (budget_ && counters_.Total() > budget_)) return OverBudgetOp();
    clock_.AdvanceUs(cycleUs_);
    return true;
}

bool PortBus::OverBudgetOp() {
    budgetExceeded_ = true;
    if (counters_.Total() > budget_ + kAbortAfterOps) throw BusAborted{};
    clock_.AdvanceUs(kOverBudgetCostUs);
    return false;
}

bool PortBus::PlantedDeviceOp(OpClass op, uint32_t where, uint8_t& value) {
    std::optional<FaultHit> hit = faults_.Next(op, where);
    if (!hit) return true;
    if (hit->action == FaultAction::Corrupt) {
        value ^= hit->mask;
        return true;
    }
    if (hit->action == FaultAction::StopAnswering) Silence(serving_);
    return false;
}

inline uint8_t PortBus::RawIn8(uint16_t port) {
    PortDevice* d = Answering(port);
    if (!d) return 0xFF;
    PortDevice* outer = serving_;
    serving_ = d;
    uint8_t v = d->In8(port);
    serving_ = outer;
    // A device silenced while it served this access does not answer it either.
    return IsSilenced(d) ? 0xFF : v;
}

inline void PortBus::RawOut8(uint16_t port, uint8_t value) {
    PortDevice* d = Answering(port);
    if (!d) return;
    PortDevice* outer = serving_;
    serving_ = d;
    d->Out8(port, value);
    serving_ = outer;
}

// A 16- or 32-bit access to the device that takes the whole space: false when the bus has none.
inline bool PortBus::WholeIn(uint16_t port, uint8_t width, uint32_t& value) {
    if (!whole_) return false;
    value = Answering(port) == whole_ ? whole_->In(port, width) : 0xFFFFFFFFu >> (32 - 8 * width);
    return true;
}

inline bool PortBus::WholeOut(uint16_t port, uint8_t width, uint32_t value) {
    if (!whole_) return false;
    if (Answering(port) == whole_) whole_->Out(port, width, value);
    return true;
}

// A read fault applies to the whole access: Corrupt XORs its mask into every byte read, Drop
// makes every byte 0xFF, StopAnswering silences the device at the first port.
inline uint8_t PortBus::UntracedIn8(uint16_t port) {
    if (!BeginOp(false)) return 0xFF;
    std::optional<FaultHit> hit = PortFault(OpClass::PortRead, port);
    uint8_t v = RawIn8(port);
    if (!hit) return v;
    if (hit->action == FaultAction::Corrupt) return static_cast<uint8_t>(v ^ hit->mask);
    return 0xFF;
}

inline void PortBus::UntracedOut8(uint16_t port, uint8_t value) {
    if (!BeginOp(true)) return;
    std::optional<FaultHit> hit = PortFault(OpClass::PortWrite, port);
    if (hit && hit->action != FaultAction::Corrupt) return;
    RawOut8(port, hit ? static_cast<uint8_t>(value ^ hit->mask) : value);
}

inline uint16_t PortBus::UntracedIn16(uint16_t port) {
    if (!BeginOp(false)) return 0xFFFF;
    std::optional<FaultHit> hit = PortFault(OpClass::PortRead, port);
    uint32_t whole = 0;
    const bool taken = WholeIn(port, 2, whole);
    auto v = static_cast<uint16_t>(taken ? whole : RawIn8(port) | RawIn8(Plus(port, 1)) << 8);
    if (!hit) return v;
    if (hit->action == FaultAction::Corrupt) return static_cast<uint16_t>(v ^ hit->mask * 0x0101u);
    return 0xFFFF;
}

inline void PortBus::UntracedOut16(uint16_t port, uint16_t value) {
    if (!BeginOp(true)) return;
    std::optional<FaultHit> hit = PortFault(OpClass::PortWrite, port);
    if (hit && hit->action != FaultAction::Corrupt) return;
    if (hit) value = static_cast<uint16_t>(value ^ hit->mask * 0x0101u);
    if (WholeOut(port, 2, value)) return;
    RawOut8(port, static_cast<uint8_t>(value));
    RawOut8(Plus(port, 1), static_cast<uint8_t>(value >> 8));
}

inline uint32_t PortBus::UntracedIn32(uint16_t port) {
    if (!BeginOp(false)) return 0xFFFFFFFF;
    std::optional<FaultHit> hit = PortFault(OpClass::PortRead, port);
    uint32_t v = 0;
    if (!WholeIn(port, 4, v)) {
        for (int i = 3; i >= 0; --i)
            v = v << 8 | RawIn8(Plus(port, i));
    }
    if (!hit) return v;
    if (hit->action == FaultAction::Corrupt) return v ^ hit->mask * 0x01010101u;
    return 0xFFFFFFFF;
}

inline void PortBus::UntracedOut32(uint16_t port, uint32_t value) {
    if (!BeginOp(true)) return;
    std::optional<FaultHit> hit = PortFault(OpClass::PortWrite, port);
    if (hit && hit->action != FaultAction::Corrupt) return;
    if (hit) value ^= hit->mask * 0x01010101u;
    if (WholeOut(port, 4, value)) return;
    for (int i = 0; i < 4; ++i)
        RawOut8(Plus(port, i), static_cast<uint8_t>(value >> (8 * i)));
}

uint8_t PortBus::WatchedIn8(uint16_t port) {
    return Traced(false, port, UntracedIn8(port));
}

void PortBus::WatchedOut8(uint16_t port, uint8_t value) {
    UntracedOut8(port, value);
    Traced(true, port, value);
}

uint16_t PortBus::In16(uint16_t port) {
    return Traced(false, port, UntracedIn16(port));
}

void PortBus::Out16(uint16_t port, uint16_t value) {
    UntracedOut16(port, value);
    Traced(true, port, value);
}

uint32_t PortBus::In32(uint16_t port) {
    return Traced(false, port, UntracedIn32(port));
}

void PortBus::Out32(uint16_t port, uint32_t value) {
    UntracedOut32(port, value);
    Traced(true, port, value);
}

}  // namespace bench
