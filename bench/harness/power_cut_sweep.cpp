#include "bench/harness/power_cut_sweep.h"

#include <algorithm>

namespace bench {
namespace {

std::string CutAt(uint64_t step) {
    return "power cut after port operation " + std::to_string(step);
}

void Check(const std::vector<Invariant>& invariants, Board& board, const RunResult& result,
           const std::string& planted, const char* which, PowerCutReport& report) {
    for (const Invariant& inv : invariants) {
        std::string why;
        if (inv.holds(board, result, std::nullopt, why)) continue;
        report.failures.push_back({std::nullopt, std::string(which) + inv.name, why, result, planted});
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
        Check(flow.afterResume, *board, report.cleanResult, "clean run", "", report);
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
        Check(flow.afterCut, *cut, first, planted, "after the cut: ", report);
        std::unique_ptr<Board> next = flow.makeBoard();
        flow.carry(*cut, *next);
        const RunResult second = flow.run(*next);
        Check(flow.afterResume, *next, second, planted, "the next run: ", report);
    }
    return report;
}

std::string PowerCutReport::Summary(size_t maxListed) const {
    std::string out = "clean run: " + std::to_string(steps) + " port operations in " +
                      std::to_string(phaseStarts.size()) + " phases; " + std::to_string(runs) +
                      " cut runs, " + std::to_string(failures.size()) + " failures\n";
    for (size_t i = 0; i < failures.size() && i < maxListed; ++i) {
        const SweepFailure& f = failures[i];
        out += f.planted + ": " + f.invariant + ": " + f.why + " (status " +
               std::to_string(f.result.status) + ")\n";
        if (!f.result.output.empty()) out += "  output: " + f.result.output.substr(0, 300) + "\n";
    }
    return out;
}

}  // namespace bench
