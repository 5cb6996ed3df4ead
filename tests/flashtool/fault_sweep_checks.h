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

// The invariant every flow's outcome is judged by.
inline bench::Invariant OutcomeRight(std::function<bool(bench::Board&)> correct) {
    return bench::SuccessOnlyIf(
        "the outcome is right",
        [correct](bench::Board& b, const bench::RunResult&) { return correct(b); });
}

// ---- Excuses ----------------------------------------------------------------------------------

inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

// Where the bytes of the dump differ from those the flash holds.
inline std::vector<size_t> Differences(const std::vector<uint8_t>& file,
                                       const std::vector<uint8_t>& held) {
    std::vector<size_t> at;
    for (size_t i = 0; i < file.size() && i < held.size(); ++i) {
        if (file[i] != held[i]) at.push_back(i);
    }
    return at;
}

// What a fault that one read of each byte cannot see did to the dump: false when it could not
// have made these differences.
using UnseenFault = bool (*)(const bench::Fault& fault, const FaultReach& reach,
                             const std::vector<uint8_t>& file, const std::vector<uint8_t>& held,
                             const std::vector<size_t>& differ);

// A data byte lost (read as 0xFF) or garbled on its way through the window: that one byte.
inline bool DataByteLostOrGarbled(const bench::Fault& fault, const FaultReach& reach,
                                  const std::vector<uint8_t>& file,
                                  const std::vector<uint8_t>& held,
                                  const std::vector<size_t>& differ) {
    if (fault.op != bench::OpClass::PortRead || !reach.FaultMetDataRead()) return false;
    if (differ.size() != 1) return false;
    const size_t i = differ[0];
    if (fault.action == bench::FaultAction::Drop) return file[i] == 0xFF;
    return fault.action == bench::FaultAction::Corrupt &&
           file[i] == static_cast<uint8_t>(held[i] ^ fault.mask);
}

// The window silent from some step of the dump on, with nothing read after it that shows the
// silence: every byte that differs reads 0xFF (those read before it are right).
inline bool SilentFromThenOn(const bench::Fault& fault, const FaultReach&,
                             const std::vector<uint8_t>& file, const std::vector<uint8_t>&,
                             const std::vector<size_t>& differ) {
    if (fault.action != bench::FaultAction::StopAnswering) return false;
    return std::all_of(differ.begin(), differ.end(), [&file](size_t i) { return file[i] == 0xFF; });
}

// A write that sets up the read (an address byte of the command, the window's bank, an index
// address port) lost or garbled: the tool never reads such a write back, and the bytes it then
// reads come from elsewhere.
inline bool SetUpWriteLostOrGarbled(const bench::Fault& fault, const FaultReach& reach,
                                    const std::vector<uint8_t>&, const std::vector<uint8_t>&,
                                    const std::vector<size_t>&) {
    return fault.op == bench::OpClass::PortWrite &&
           fault.action != bench::FaultAction::StopAnswering && reach.FaultedOp().has_value();
}

// A dump reads each byte of the flash once and has nothing to compare it with, so some faults
// reach the file unseen, as they would from a real board: each is excused where the run ended
// with status 0, a file of the right size whose differences from the flash (`flash` gives the
// bytes it should hold) are what that fault does, and counted by its kind.
inline std::vector<std::function<bench::Excuse(ReachSlot)>> UnseenByOneRead(
    std::string path, std::function<std::vector<uint8_t>(bench::Board&)> flash) {
    struct Kind {
        const char* name;
        UnseenFault fits;
    };
    constexpr Kind kKinds[] = {
        {"a data byte of the dump lost or garbled on its way in", DataByteLostOrGarbled},
        {"the window silent from a step of the dump's last reads on", SilentFromThenOn},
        {"a write setting up the dump's read lost or garbled", SetUpWriteLostOrGarbled},
    };
    std::vector<std::function<bench::Excuse(ReachSlot)>> excuses;
    for (const Kind& kind : kKinds) {
        excuses.push_back([kind, path, flash](ReachSlot reach) {
            auto applies = [kind, reach, path, flash](bench::Board& board,
                                                      const bench::RunResult& r,
                                                      const bench::Fault& fault, std::string&) {
                if (r.status != 0) return false;
                const std::vector<uint8_t> file = FileBytes(path);
                const std::vector<uint8_t> held = flash(board);
                const std::vector<size_t> differ = Differences(file, held);
                if (file.size() != held.size() || differ.empty()) return false;
                return kind.fits(fault, **reach, file, held, differ);
            };
            return bench::Excuse{kind.name, {OutcomeRight({}).name}, applies};
        });
    }
    return excuses;
}

// ---- Sweeps -----------------------------------------------------------------------------------

// One kind of run on a board: the flash's contents before it, the words after the connection,
// what must be true for status 0, the further invariants of the kind and the excuses it has.
struct FlowPlan {
    std::vector<uint8_t> before;
    std::vector<std::string> words;
    std::function<bool(bench::Board&)> correct;
    std::vector<bench::Invariant> more;
    std::function<void()> beforeRun;  // may be empty
    // The excuses, made for the flow's record of what the fault reached.
    std::vector<std::function<bench::Excuse(ReachSlot)>> excuses;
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

// Runs the flow's sweeps; the faulted runs made. The runs an excuse covered are counted, printed
// with the sweep's summary and recorded with the test ("excused_runs").
inline uint64_t Sweep(const bench::SweepFlow& flow, const SweepPlan& plan, int cleanStatus) {
    uint64_t runs = 0;
    uint64_t excused = 0;
    for (const bench::SweepConfig& config : Configs(plan)) {
        bench::SweepReport report = bench::RunFaultSweep(flow, config);
        EXPECT_EQ(report.cleanResult.status, cleanStatus) << report.cleanResult.output;
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
        if (!report.excused.empty()) std::printf("%s", report.Summary(0).c_str());
        runs += report.runs;
        excused += report.excused.size();
    }
    ::testing::Test::RecordProperty("excused_runs", std::to_string(excused));
    return runs;
}

}  // namespace test
