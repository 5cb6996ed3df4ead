#include "bench/harness/power_cut_sweep.h"

#include <algorithm>
#include <optional>

namespace bench {
namespace {

std::string CutAt(uint64_t step) {
    return "power cut after port operation " + std::to_string(step);
}

// The excuse that covers `inv` breaking in the run cut after `step` (none on the clean run).
const PowerCutExcuse* ExcuseFor(const PowerCutFlow& flow, const Invariant& inv, Board& board,
                                const RunResult& result, std::optional<uint64_t> step) {
    if (!step) return nullptr;
    for (const PowerCutExcuse& e : flow.excuses) {
        if (e.invariant == inv.name && e.applies(board, result, *step)) return &e;
    }
    return nullptr;
}

void Check(const PowerCutFlow& flow, const std::vector<Invariant>& invariants, Board& board,
           const RunResult& result, std::optional<uint64_t> step, const char* which,
           PowerCutReport& report) {
    for (const Invariant& inv : invariants) {
        std::string why;
        if (inv.holds(board, result, std::nullopt, why)) continue;
        if (const PowerCutExcuse* e = ExcuseFor(flow, inv, board, result, step)) {
            ++report.excused[e->name];
            continue;
        }
        const std::string planted = step ? CutAt(*step) : "clean run";
        report.failures.push_back(
            {std::nullopt, std::string(which) + inv.name, why, result, planted});
    }
}

// The steps to cut at: `perPhase` of each phase, then at most `maxSteps` of those.
std::vector<uint64_t> CutSteps(const std::vector<uint64_t>& starts, uint64_t total,
                               const PowerCutConfig& config) {
    std::vector<uint64_t> steps;
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint64_t end = i + 1 < starts.size() ? starts[i + 1] : total + 1;
        for (uint64_t s : SweepSteps(end - starts[i], config.perPhase))
            steps.push_back(starts[i] + s - 1);
    }
    if (config.maxSteps == 0 || steps.size() <= config.maxSteps) return steps;
    std::vector<uint64_t> kept;
    for (uint64_t i : SweepSteps(steps.size(), config.maxSteps))
        kept.push_back(steps[i - 1]);
    return kept;
}

}  // namespace

PowerCutReport RunPowerCutSweep(const PowerCutFlow& flow, const PowerCutConfig& config) {
    PowerCutReport report;
    {
        std::unique_ptr<Board> board = flow.makeBoard();
        int last = -1;
        uint64_t step = 0;
        Board* b = board.get();
        board->Bus().SetTrace([&](const PortEvent&) {
            ++step;
            const int now = flow.work(*b);
            if (now != last) report.phaseStarts.push_back(step);
            last = now;
        });
        report.cleanResult = flow.run(*board);
        board->Bus().SetTrace({});
        report.steps = step;
        Check(flow, flow.afterResume, *board, report.cleanResult, std::nullopt, "", report);
        if (!report.failures.empty()) return report;
    }
    for (uint64_t step : CutSteps(report.phaseStarts, report.steps, config)) {
        const std::string planted = CutAt(step);
        std::unique_ptr<Board> cut = flow.makeBoard();
        cut->CutPowerAt(step);
        const RunResult first = flow.run(*cut);
        ++report.runs;
        if (!first.powerCut) {
            report.failures.push_back({std::nullopt, "the cut ends the run",
                                       "it ran to its end", first, planted});
            continue;
        }
        Check(flow, flow.afterCut, *cut, first, step, "after the cut: ", report);
        std::unique_ptr<Board> next = flow.makeBoard();
        flow.carry(*cut, *next);
        const RunResult second = flow.run(*next);
        Check(flow, flow.afterResume, *next, second, step, "the next run: ", report);
    }
    return report;
}

uint64_t PowerCutReport::Excused() const {
    uint64_t n = 0;
    for (const auto& [name, count] : excused)
        n += count;
    return n;
}

std::string PowerCutReport::Summary(size_t maxListed) const {
    std::string out = "clean run: " + std::to_string(steps) + " port operations in " +
                      std::to_string(phaseStarts.size()) + " phases; " + std::to_string(runs) +
                      " cut runs, " + std::to_string(failures.size()) + " failures\n";
    for (const auto& [name, count] : excused)
        out += "  excused: " + std::to_string(count) + (count == 1 ? " run: " : " runs: ") + name +
               "\n";
    for (size_t i = 0; i < failures.size() && i < maxListed; ++i) {
        const SweepFailure& f = failures[i];
        out += f.planted + ": " + f.invariant + ": " + f.why + " (status " +
               std::to_string(f.result.status) + ")\n";
        if (!f.result.output.empty()) out += "  output: " + f.result.output.substr(0, 300) + "\n";
    }
    return out;
}

}  // namespace bench
