// The host's I/O port space on a simulated board: devices claim port ranges, every access is
// counted and costs bus time on the board's virtual clock, and faults can be planted on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/harness/fault_plan.h"
#include "bench/models/address_map.h"
#include "bench/models/port_trace.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"

namespace bench {

// A device on the port bus, seen from the hardware side.
class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual uint8_t In8(uint16_t port) = 0;
    virtual void Out8(uint16_t port, uint8_t value) = 0;
    // What the device saw the host do against its protocol, one line each, in order.
    virtual std::vector<std::string> Problems() const { return {}; }
    // The board's power goes: what the device is doing stops where it stands (an eflash keeps
    // its cells part-way through an erase or program). Nothing is asked of it afterwards.
    virtual void PowerLost() {}
};

// A device that takes the whole port space and every access whole, a wider one unsplit: a
// board answered from a recording, which holds each access as the host made it.
class WholeAccessDevice : public PortDevice {
  public:
    // `width` in bytes: 1, 2 or 4.
    virtual uint32_t In(uint16_t port, uint8_t width) = 0;
    virtual void Out(uint16_t port, uint8_t width, uint32_t value) = 0;
    uint8_t In8(uint16_t port) final { return static_cast<uint8_t>(In(port, 1)); }
    void Out8(uint16_t port, uint8_t value) final { Out(port, 1, value); }
};

struct PortCounters {
    uint64_t reads = 0;
    uint64_t writes = 0;
    uint64_t Total() const { return reads + writes; }
};

// Thrown out of a bus access when a flow keeps going long after its operation budget ran out
// (a loop without a time-out on a dead bus would never end); RunProgram catches it.
struct BusAborted {};

// Thrown out of the bus access after which the board's power was cut (PortBus::CutPowerAt), and
// out of every later one: the program, which runs on the same board, stops there. RunProgram and
// bench mode catch it.
struct PowerCut {};

class PortBus {
  public:
    // One LPC I/O cycle.
    static constexpr uint64_t kDefaultCycleUs = 1;
    // Once an operation budget is exhausted every further operation costs this much virtual
    // time, so that a flow polling against a time-out reaches its time-out quickly.
    static constexpr uint64_t kOverBudgetCostUs = 1000000;
    // Operations past the budget after which the bus throws BusAborted.
    static constexpr uint64_t kAbortAfterOps = 100000;

    explicit PortBus(plat::VirtualClock& clock);

    void Attach(uint16_t first, uint16_t count, PortDevice* device);
    // Gives every port to `device`, which then takes each access whole; false when a device is
    // attached already.
    bool AttachWhole(WholeAccessDevice* device);
    // True when no attached device claims any port of [first, first + count).
    bool IsFree(uint16_t first, uint16_t count) const;

    // Accesses as the host makes them; a port nobody claims reads 0xFF. Wider accesses are split
    // into bytes, low port first, and count as one operation.
    uint8_t In8(uint16_t port) {
        if (!Plain()) return WatchedIn8(port);
        BeginPlainOp(counters_.reads, OpClass::PortRead);
        PortDevice* d = Find(port);
        return d ? d->In8(port) : 0xFF;
    }
    void Out8(uint16_t port, uint8_t value) {
        if (!Plain()) return WatchedOut8(port, value);
        BeginPlainOp(counters_.writes, OpClass::PortWrite);
        if (PortDevice* d = Find(port)) d->Out8(port, value);
    }
    uint16_t In16(uint16_t port);
    void Out16(uint16_t port, uint16_t value);
    uint32_t In32(uint16_t port);
    void Out32(uint16_t port, uint32_t value);

    const PortCounters& Counters() const { return counters_; }
    void ResetCounters() { counters_ = {}; }
    void SetCycleUs(uint64_t us) { cycleUs_ = us; }
    plat::VirtualClock& Clock() { return clock_; }

    // Every host operation from now on is handed to `sink` once it has happened (a read with the
    // value the host got); an empty sink stops the trace.
    void SetTrace(PortTraceSink sink) {
        trace_ = std::move(sink);
        Rewatch();
    }

    // Ports for the platform layer: install with plat::InstallPorts(&bus.Ops()).
    const plat::PortOps& Ops() const { return ops_; }

    // ---- Faults ------------------------------------------------------------------------------

    // The plan every operation on this bus is checked against (port operations here, EC register
    // operations through DeviceOp). Its counts run whether or not it holds faults.
    FaultPlan& Faults() { return faults_; }
    const FaultPlan& Faults() const { return faults_; }

    // For a device that carries operations of its own behind its ports (an index window's EC
    // register reads and writes): counts the operation and applies the planted fault to `value`
    // (the value read, after the read; the value to write, before the write). Returns false when
    // the operation is lost: a lost read must return 0xFF, a lost write must not happen. A
    // StopAnswering fault silences the device whose port access is being served.
    bool DeviceOp(OpClass op, uint32_t where, uint8_t& value) {
        if (!faults_.Empty()) return PlantedDeviceOp(op, where, value);
        faults_.Count(op);
        return true;
    }

    // Makes a device stop answering (its ports read 0xFF, writes are ignored), or answer again.
    void Silence(PortDevice* device, bool silent = true);
    bool IsSilenced(const PortDevice* device) const {
        return !silenced_.empty() && device && IsListedSilent(device);
    }

    // An operation budget guards against flows that never end: once more than `maxOps` port
    // operations have been made (counting from now), the whole bus stops answering, every
    // operation costs kOverBudgetCostUs, and BudgetExceeded() tells so; kAbortAfterOps further
    // operations on, the access throws BusAborted. 0 removes the budget.
    void SetOperationBudget(uint64_t maxOps);
    // The host is interrupted (as by Ctrl-C: plat::RaiseInterrupt) once the `nth` operation from
    // now has happened; 0 cancels.
    void InterruptAt(uint64_t nth) {
        interruptAt_ = nth ? counters_.Total() + nth : 0;
        Reschedule();
    }
    bool BudgetExceeded() const { return budgetExceeded_; }

    // The board's power goes once the `nth` operation from now has happened: `powerLost` is
    // called (the board tells its devices, Board::CutPowerAt), every device on the bus stops
    // answering, and that access and every later one throw PowerCut. 0 cancels.
    void CutPowerAt(uint64_t nth, std::function<void()> powerLost);
    bool PowerWasCut() const { return powerCut_; }
    bool PowerCutPlanted() const { return cutAt_ != 0 || powerCut_; }

  private:
    // True when an access is only counted, timed and handed to its device: nothing traces,
    // limits, interrupts or silences the bus and no fault is planted.
    bool Plain() const { return !watched_ && faults_.Empty(); }
    void Rewatch() { watched_ = budget_ || scheduledAt_ || !silenced_.empty() || trace_; }
    PortDevice* Find(uint16_t port) const { return devices_.At(port); }
    PortDevice* Answering(uint16_t port) const {
        if (budgetExceeded_) return nullptr;
        PortDevice* d = Find(port);
        return IsSilenced(d) ? nullptr : d;
    }
    bool IsListedSilent(const PortDevice* device) const;
    bool PlantedDeviceOp(OpClass op, uint32_t where, uint8_t& value);
    // A byte access on a plain bus is counted and timed here and goes straight to its device.
    void BeginPlainOp(uint64_t& count, OpClass op) {
        ++count;
        clock_.AdvanceUs(cycleUs_);
        faults_.Count(op);
    }
    uint8_t WatchedIn8(uint16_t port);
    void WatchedOut8(uint16_t port, uint8_t value);
    uint8_t UntracedIn8(uint16_t port);
    void UntracedOut8(uint16_t port, uint8_t value);
    uint16_t UntracedIn16(uint16_t port);
    void UntracedOut16(uint16_t port, uint16_t value);
    uint32_t UntracedIn32(uint16_t port);
    void UntracedOut32(uint16_t port, uint32_t value);
    uint8_t RawIn8(uint16_t port);
    void RawOut8(uint16_t port, uint8_t value);
    bool WholeIn(uint16_t port, uint8_t width, uint32_t& value);
    bool WholeOut(uint16_t port, uint8_t width, uint32_t value);
    // Counts and times one host operation; false when the bus is over its budget.
    bool BeginOp(bool write);
    bool OverBudgetOp();
    std::optional<FaultHit> PortFault(OpClass op, uint16_t port) {
        std::optional<FaultHit> hit = faults_.Next(op, port);
        if (hit && hit->action == FaultAction::StopAnswering) Silence(Find(port));
        return hit;
    }
    // The interrupt or the power cut whose operation has come.
    void Scheduled();
    void Reschedule();
    void CutPower();
    template <class T>
    T Traced(bool write, uint16_t port, T value) {
        if (trace_) trace_({write, sizeof(T), port, value, clock_.NowUs()});
        if (scheduledAt_ && counters_.Total() >= scheduledAt_) Scheduled();
        return value;
    }

    plat::VirtualClock& clock_;
    AddressMap<PortDevice> devices_;  // the first device attached at a port answers it
    std::vector<PortDevice*> attached_;  // every device attached, once
    WholeAccessDevice* whole_ = nullptr;  // the one device of the whole space, if any
    PortCounters counters_;
    uint64_t cycleUs_ = kDefaultCycleUs;
    plat::PortOps ops_;
    FaultPlan faults_;
    std::vector<const PortDevice*> silenced_;
    PortDevice* serving_ = nullptr;  // the device whose port access is in progress
    uint64_t budget_ = 0;            // 0: none; else the operation count that ends it
    bool budgetExceeded_ = false;
    PortTraceSink trace_;
    uint64_t interruptAt_ = 0;  // 0: none; else the operation count after which it comes
    uint64_t cutAt_ = 0;        // the same for the power cut
    uint64_t scheduledAt_ = 0;  // the earlier of the two that is set; 0: neither
    bool powerCut_ = false;
    std::function<void()> powerLost_;
    // A trace, a budget, an interrupt or a power cut to come, or a silenced device is set.
    bool watched_ = false;
};

}  // namespace bench
