// The USB faults the debug-adapter transports' sweeps plant: each byte written or read
// corrupted, lost (a short write, a byte missing from an answer), or the adapter unplugged at it.
#pragma once

#include <cstdint>

#include "bench/harness/fault_sweep.h"

namespace console_test {

// A run may wait out a dozen of the adapter's 5-second read time-outs, each about 5,000 polls of
// the driver's queue, before it counts as hung.
constexpr uint64_t kUsbCallMargin = 60000;

inline bench::SweepConfig UsbFaults(uint64_t maxSteps) {
    bench::SweepConfig config;
    config.budgetMargin = kUsbCallMargin;
    config.classes = {bench::OpClass::UsbOut, bench::OpClass::UsbIn};
    config.actions = {bench::FaultAction::Corrupt, bench::FaultAction::Drop,
                      bench::FaultAction::StopAnswering};
    config.maxSteps = maxSteps;
    return config;
}

}  // namespace console_test
