// The power-cut sweep: a flow is run once on a clean board to learn its steps (port operations)
// and its phases (runs of steps in which the board's flash does the same kind of work: nothing
// yet, erasing, programming, reading), then once for each sampled step of every phase with the
// board's power cut there (Board::CutPowerAt). Each cut board hands what its flashes kept to a
// fresh board (as the state folder does in bench mode), on which the flow runs again: that run
// must put things right.
//
//   bench::PowerCutFlow flow;
//   flow.makeBoard = ...;  flow.run = ...;
//   flow.carry = [](bench::Board& cut, bench::Board& next) { ... copy the flash ... };
//   flow.work = [](bench::Board& b) { return ...; };   // the kind of work the flash did last
//   flow.afterResume = {bench::Succeeds(), bench::SuccessOnlyIf(...)};
//   flow.excuses = {{"a cut no tool can help", "the invariant's name", [](...) { ... }}};
//   bench::PowerCutReport report = bench::RunPowerCutSweep(flow, {.perPhase = 2});
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/fault_sweep.h"

namespace bench {

// A way an invariant can break under a cut that no tool could prevent (a marker that reads as
// the flash reads when erased, cut while its sector is erased): a cut run it applies to is counted
// under its name in the report instead of failing. It excuses only the invariant named (an
// Invariant's `name`); `step` is the port operation the power was cut after.
struct PowerCutExcuse {
    std::string name;
    std::string invariant;
    std::function<bool(Board& board, const RunResult& result, uint64_t step)> applies;
};

struct PowerCutFlow {
    std::function<std::unique_ptr<Board>()> makeBoard;
    std::function<RunResult(Board&)> run;
    // Puts on `next` what survives the power loss of `cut`: its flashes' cells.
    std::function<void(Board& cut, Board& next)> carry;
    // A number for the kind of work the board's flash did last; asked after every step of the
    // clean run.
    std::function<int(Board&)> work;
    // Checked on the cut board with the cut run's result, and on the next board with its own.
    std::vector<Invariant> afterCut;
    std::vector<Invariant> afterResume;
    std::vector<PowerCutExcuse> excuses;
};

struct PowerCutConfig {
    // Steps of each phase, spread from its first to its last (always its first).
    uint64_t perPhase = 2;
    // 0: every phase's steps; otherwise at most this many, spread over them.
    uint64_t maxSteps = 0;
};

struct PowerCutReport {
    RunResult cleanResult;
    uint64_t steps = 0;  // port operations of the clean run
    std::vector<uint64_t> phaseStarts;
    uint64_t runs = 0;  // cut runs made, each followed by a second run
    std::vector<SweepFailure> failures;
    std::map<std::string, uint64_t> excused;  // cut runs by the excuse that applied
    uint64_t Excused() const;
    std::string Summary(size_t maxListed = 10) const;
};

PowerCutReport RunPowerCutSweep(const PowerCutFlow& flow, const PowerCutConfig& config);

}  // namespace bench
