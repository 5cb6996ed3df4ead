// The reliability sweep: run a flow once on a clean board to count its operations, then once
// per step with a fault planted at that step, and check the caller's invariants after every run.
//
//   bench::SweepFlow flow;
//   flow.makeBoard = [] { auto b = std::make_unique<bench::Board>(); b->AddIndexedEc(0x4F85);
//                         return b; };
//   flow.run = [](bench::Board& b) { return bench::RunProgram(b, KavrinMain, {"kavrin", ...}); };
//   flow.invariants = {bench::NoHang(), bench::SuccessOnlyIf("flash holds the image", check)};
//   bench::SweepReport report = bench::RunFaultSweep(flow, {});
//   EXPECT_TRUE(report.failures.empty()) << report.Summary();
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/fault_plan.h"
#include "bench/harness/program_run.h"

namespace bench {

// One property every run must keep. `fault` is the fault planted in the run (none on the clean
// run); `why` may be filled with a description of what went wrong.
struct Invariant {
    std::string name;
    std::function<bool(Board& board, const RunResult& result, const std::optional<Fault>& fault,
                       std::string& why)>
        holds;
};

// The run must not exhaust the operation budget (a flow that keeps going on a dead bus hangs).
Invariant NoHang();
// Status 0 only if `correct` says the outcome is right.
Invariant SuccessOnlyIf(std::string what, std::function<bool(Board&, const RunResult&)> correct);
// The run must end with status 0 (for flows that are meant to survive the fault).
Invariant Succeeds();
// A run that fails prints something, and not `successText`, the flow's word for having done it.
Invariant FailureSaysWhy(std::string successText);
// A run that fails prints a line that does not begin with `successPrefix`; the flow's line of
// success may stand before it, for a flow that can fail at its end after its work was done.
Invariant FailureSaysWhyInALineOfItsOwn(std::string successPrefix);

// A way invariants can break under a fault that no tool could see (a byte garbled on its way in
// a flow that reads it once, with nothing to compare it with): a faulted run it applies to is
// counted under its name in the report instead of failing. It excuses only the invariants named
// (Invariant's `name`), and never the clean run; `applies` may say in `what` what it saw.
struct Excuse {
    std::string name;
    std::vector<std::string> invariants;
    std::function<bool(Board& board, const RunResult& result, const Fault& fault,
                       std::string& what)>
        applies;
};

struct SweepFlow {
    std::function<std::unique_ptr<Board>()> makeBoard;
    std::function<RunResult(Board&)> run;
    std::vector<Invariant> invariants;
    std::vector<Excuse> excuses;
};

struct SweepConfig {
    std::vector<OpClass> classes{OpClass::PortRead, OpClass::PortWrite};
    std::vector<FaultAction> actions{FaultAction::Drop};
    uint8_t mask = 0x01;  // for Corrupt
    // Restricts the faults to operations going to [first, last] (a port or an EC address).
    uint32_t first = 0;
    uint32_t last = 0xFFFF;
    // 0: every step; otherwise at most this many steps per class, spread evenly (always including
    // the first and the last).
    uint64_t maxSteps = 0;
    // A run may make at most this many times the clean run's port operations, and of its FTDI
    // device calls, plus a margin each.
    uint64_t budgetFactor = 10;
    uint64_t budgetMargin = 1000;
};

struct SweepFailure {
    std::optional<Fault> fault;  // none: the clean run itself failed, or see `planted`
    // The setting a planted sweep made (RunPlantedSweep); empty for the plan's faults and the
    // clean run.
    std::string invariant;
    std::string why;
    RunResult result;
    std::string planted;
};

// A run whose broken invariants the planted fault explains (SweepFlow::excuses).
struct SweepExcuse {
    Fault fault;
    std::string excuse;  // its name
    std::string what;
};

struct SweepReport {
    OpCounts clean;              // operations of the clean run, by class
    uint64_t cleanUsbCalls = 0;  // FTDI device calls of the clean run
    RunResult cleanResult;
    std::vector<uint64_t> steps;  // per swept class: its clean operations inside the range
    uint64_t runs = 0;            // faulted runs made
    std::vector<SweepFailure> failures;
    std::vector<SweepExcuse> excused;  // one per excused run
    // Excused runs by the excuse that applied.
    std::map<std::string, uint64_t> ExcusedByName() const;
    // The counts (excused runs by excuse), then up to `maxListed` failures and as many excused
    // runs.
    std::string Summary(size_t maxListed = 10) const;
};

// The steps (1-based) at which to plant faults for a class with `count` operations.
std::vector<uint64_t> SweepSteps(uint64_t count, uint64_t maxSteps);

// True in the sanitizer build, where every sweep takes a sample of its steps (at most 40 of each
// class): a test that counts its sweep's runs against every step counts only elsewhere.
bool SweepsSampled();

SweepReport RunFaultSweep(const SweepFlow& flow, const SweepConfig& config);

// A sweep over a setting planted on each fresh board instead of a fault of the plan (a device
// made to misbehave from its nth operation on, say). `count` reads the number of steps off the
// clean run's board; `plant` sets step n (1-based) on a fresh board before its run; `describe`
// names it in the report.
struct PlantedSweep {
    std::function<uint64_t(Board& clean)> count;
    std::function<void(Board& board, uint64_t step)> plant;
    std::function<std::string(uint64_t step)> describe;
};

// Of `config`: maxSteps and the budget; the classes, actions and range are the plan's and unused.
SweepReport RunPlantedSweep(const SweepFlow& flow, const PlantedSweep& sweep,
                            const SweepConfig& config);

}  // namespace bench
