// What the fault sweeps of zelflash share: what a planted fault reached
// (bench/harness/fault_reach.h) and the checks on it, the invariant on the time line, and the sweep
// plans with the faults every step meets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/harness/fault_reach.h"
#include "bench/harness/fault_sweep.h"

namespace test {

inline std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, uint32_t at, uint32_t len) {
    return std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + len);
}

// ---- Which registers the fault reached --------------------------------------------------------

using bench::FaultReach;
using bench::Reached;
using bench::ReachSlot;

inline bool Among(uint16_t reg, const std::vector<uint16_t>& regs) {
    return std::find(regs.begin(), regs.end(), reg) != regs.end();
}

// A write to one of `regs` lost or garbled, or another write sent there: the tool writes these
// registers without reading them back.
inline bool WriteReached(const Reached& a, const std::vector<uint16_t>& regs) {
    return a.write && (Among(a.meant, regs) || Among(a.landed, regs));
}

// ---- Invariants -------------------------------------------------------------------------------

inline bench::Invariant NoTimeAfterFailure() {
    return {"no time line after a failure",
            [](bench::Board&, const bench::RunResult& r, const auto&, std::string& why) {
                if (r.status == 0 || r.output.find("Time = ") == std::string::npos) return true;
                why = "status " + std::to_string(r.status) + " with a time line";
                return false;
            }};
}

// ---- Sweeps -----------------------------------------------------------------------------------

// One kind of run on a board: the flash's contents before it, the words after the connection,
// what must be true for status 0, and the further invariants of the kind.
struct FlowPlan {
    std::vector<uint8_t> before;
    std::vector<std::string> words;
    std::function<bool(bench::Board&)> correct;
    std::vector<bench::Invariant> more;
    std::function<void()> beforeRun;  // may be empty
};

struct SweepPlan {
    uint64_t maxSteps;      // of each class, spread evenly; 0: every step
    uint64_t budgetFactor;  // a faulted run's port operations against its clean run's
    bool misreads;          // also reads garbled in bit 1
    uint64_t budgetMargin;  // port operations a faulted run may make beyond that
};

// Each port operation lost, garbled in bit 0 (an address or data bit, a flash's busy bit) and,
// for reads, in bit 1 (a busy or ready bit, the write-enable latch, the keyboard controller's
// input-buffer bit), and the device it reached gone silent from it on.
inline std::vector<bench::SweepConfig> Configs(const SweepPlan& plan) {
    bench::SweepConfig lost;  // port reads and writes
    lost.maxSteps = plan.maxSteps;
    lost.budgetFactor = plan.budgetFactor;
    lost.budgetMargin = plan.budgetMargin;
    lost.actions = {bench::FaultAction::Drop, bench::FaultAction::StopAnswering};
    bench::SweepConfig garbled = lost;
    garbled.actions = {bench::FaultAction::Corrupt};
    garbled.mask = 0x01;
    bench::SweepConfig misread = garbled;
    misread.classes = {bench::OpClass::PortRead};
    misread.mask = 0x02;
    if (!plan.misreads) return {lost, garbled};
    return {lost, garbled, misread};
}

// Runs the flow's sweeps; the faulted runs made.
inline uint64_t Sweep(const bench::SweepFlow& flow, const SweepPlan& plan, int cleanStatus) {
    uint64_t runs = 0;
    for (const bench::SweepConfig& config : Configs(plan)) {
        bench::SweepReport report = bench::RunFaultSweep(flow, config);
        EXPECT_EQ(report.cleanResult.status, cleanStatus) << report.cleanResult.output;
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
        runs += report.runs;
    }
    return runs;
}

}  // namespace test
