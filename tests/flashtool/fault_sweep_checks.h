// What the fault sweeps of zelflash share: which EC registers a planted fault reached (followed on
// the port bus through the index window), the invariant on the time line, and the sweep plans
// with the faults every step meets.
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

#include "bench/harness/fault_sweep.h"
#include "bench/models/index_window.h"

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

// A data-port access of the index window that the planted fault reached: the EC address the tool
// meant (from its writes to the address ports) and the one the window latched (a lost or garbled
// address byte sends the accesses after it elsewhere until the tool writes that byte again).
struct Reached {
    uint16_t meant;
    uint16_t landed;
    bool write;
    uint8_t value;      // as the tool wrote it, or as it got it
    int previousWrite;  // the value of the tool's access to `meant` before, if a write; else -1
};

// The accesses the planted fault reached, followed on the port bus: the faulted operation itself
// when it is a data-port access, and every data-port access whose meant and latched addresses
// differ. The faulted port operation itself is kept too, whatever port it went to.
class FaultReach {
  public:
    explicit FaultReach(bench::Board& board)
        : board_(board), window_(*board.Find<bench::IndexWindow>()), lastWrite_(0x10000, -1) {}

    void See(const bench::PortEvent& e) {
        const bool faulted = board_.Faults().Fired() > fired_;
        fired_ = board_.Faults().Fired();
        if (faulted) faultedOp_ = e;
        const int offset = e.port - window_.Base();
        const auto value = static_cast<uint8_t>(e.value);
        if (e.write && offset == 1) high_ = value;
        if (e.write && offset == 2) low_ = value;
        if (offset != 3) return;
        const auto meant = static_cast<uint16_t>(high_ << 8 | low_);
        const int previous = lastWrite_[meant];
        lastWrite_[meant] = e.write ? value : -1;
        if (!faulted && meant == window_.Address()) return;
        reached_.push_back({meant, window_.Address(), e.write, value, previous});
    }

    const std::vector<Reached>& Accesses() const { return reached_; }
    // The port operation the fault met, as the tool made it (none: it never fired).
    const std::optional<bench::PortEvent>& FaultedOp() const { return faultedOp_; }
    // Nothing reaches the EC any more: its window stopped answering.
    bool Silenced() const { return board_.Bus().IsSilenced(&window_); }

  private:
    bench::Board& board_;
    bench::IndexWindow& window_;
    size_t fired_ = 0;
    uint8_t high_ = 0;
    uint8_t low_ = 0;
    std::vector<int> lastWrite_;  // by EC address
    std::vector<Reached> reached_;
    std::optional<bench::PortEvent> faultedOp_;
};

// The reach of the board the sweep is running: a sweep makes one board at a time and checks it
// before it makes the next.
using ReachSlot = std::shared_ptr<std::unique_ptr<FaultReach>>;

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
    // What may be true instead of `correct` when the fault came before the flash was first
    // changed: bytes an update reads once to keep them, garbled on their way, are written back
    // as read and no second read can tell. May be empty.
    std::function<bool(bench::Board&)> excusable = {};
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
