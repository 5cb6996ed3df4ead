#include "bench/harness/fault_sweep.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace bench {
namespace {

// The most a faulted run may do: port operations and FTDI device calls (0: no bound).
struct Budget {
    uint64_t portOps = 0;
    uint64_t usbCalls = 0;
};

// What a run plants on its fresh board besides the plan's faults: a setting made before the run
// (`plant`), named in the report (`planted`), and a look at the board after it (`inspect`).
struct Planting {
    std::function<void(Board&)> plant;
    std::string planted;
    std::function<void(Board&)> inspect;
};

// The excuse that covers `inv` breaking in this run, if any; the first that applies is recorded
// once for the run and covers every invariant it names.
const Excuse* ExcuseFor(const SweepFlow& flow, const Invariant& inv, Board& board,
                        const RunResult& result, const std::optional<Fault>& fault,
                        const Excuse*& applied, SweepReport& report) {
    if (!fault) return nullptr;
    auto covers = [&inv](const Excuse& e) {
        return std::find(e.invariants.begin(), e.invariants.end(), inv.name) != e.invariants.end();
    };
    if (applied) return covers(*applied) ? applied : nullptr;
    for (const Excuse& e : flow.excuses) {
        std::string what;
        if (!covers(e) || !e.applies(board, result, *fault, what)) continue;
        report.excused.push_back({*fault, e.name, what});
        return applied = &e;
    }
    return nullptr;
}

// Runs the flow once on a fresh board with `faults` planted under `budget` and checks every
// invariant; failures go to the report. `fault` is the fault the invariants are told of (none
// on the clean run).
RunResult RunOnce(const SweepFlow& flow, const std::vector<Fault>& faults,
                  const std::optional<Fault>& fault, Budget budget, SweepReport& report,
                  std::vector<uint64_t>* seen, const Planting& planting = {}) {
    std::unique_ptr<Board> board = flow.makeBoard();
    for (const Fault& f : faults)
        board->Faults().Add(f);
    if (planting.plant) planting.plant(*board);
    board->Bus().SetOperationBudget(budget.portOps);
    board->FtdiDevices().SetCallBudget(budget.usbCalls);
    RunResult result = flow.run(*board);
    result.budgetExceeded = result.budgetExceeded || board->Bus().BudgetExceeded() ||
                            board->FtdiDevices().BudgetExceeded();
    if (seen) {
        report.clean = board->Faults().Counts();
        report.cleanUsbCalls = board->FtdiDevices().Calls();
        for (size_t i = 0; i < faults.size(); ++i)
            seen->push_back(board->Faults().Seen(i));
    }
    if (planting.inspect) planting.inspect(*board);
    const Excuse* applied = nullptr;
    for (const auto& inv : flow.invariants) {
        std::string why;
        if (inv.holds(*board, result, fault, why)) continue;
        if (ExcuseFor(flow, inv, *board, result, fault, applied, report)) continue;
        report.failures.push_back({fault, inv.name, why, result, planting.planted});
    }
    return result;
}

// Scales the clean run's cost: 50 port reads and 30 writes with factor 4 and margin 100 allow 420
// port operations. Since 0 means no bound, a margin above 0 keeps a kind of call the clean run
// never made bounded too.
Budget BudgetOf(const SweepReport& report, const SweepConfig& config) {
    const uint64_t cleanPortOps =
        report.clean[OpClass::PortRead] + report.clean[OpClass::PortWrite];
    return {cleanPortOps * config.budgetFactor + config.budgetMargin,
            report.cleanUsbCalls * config.budgetFactor + config.budgetMargin};
}

}  // namespace

Invariant NoHang() {
    return {"no hang",
            [](Board&, const RunResult& r, const std::optional<Fault>&, std::string& why) {
                if (!r.budgetExceeded) return true;
                why = "the run went past its operation budget";
                return false;
            }};
}

Invariant SuccessOnlyIf(std::string what, std::function<bool(Board&, const RunResult&)> correct) {
    std::string name = "status 0 only if " + what;
    return {name,
            [correct](Board& b, const RunResult& r, const std::optional<Fault>&, std::string& why) {
                // A nonzero status passes without `correct` being called, so that function judges
                // only runs that claim success.
                if (r.status != 0 || correct(b, r)) return true;
                why = "status 0 but the outcome is wrong";
                return false;
            }};
}

Invariant Succeeds() {
    return {"succeeds",
            [](Board&, const RunResult& r, const std::optional<Fault>&, std::string& why) {
                if (r.status == 0) return true;
                why = "status " + std::to_string(r.status);
                return false;
            }};
}

// Passes a failed run as soon as one output line does not begin with successPrefix. With prefix
// "OK", the lines "OK 1" and "bad" pass, while "OK 1" and "OK 2", or empty output, do not.
Invariant FailureSaysWhyInALineOfItsOwn(std::string successPrefix) {
    return {"a failure says why", [successPrefix](Board&, const RunResult& r,
                                                  const std::optional<Fault>&, std::string& why) {
                if (r.status == 0) return true;
                why = "status " + std::to_string(r.status) + ", output: " + r.output;
                size_t at = 0;
                while (at < r.output.size()) {
                    const size_t end = r.output.find('\n', at);
                    if (r.output.compare(at, successPrefix.size(), successPrefix) != 0) return true;
                    if (end == std::string::npos) break;
                    at = end + 1;
                }
                return false;
            }};
}

// Stricter than the line check: the output must be nonempty and hold successText nowhere, so with
// the text "OK" a line "OK 1" followed by an error line is refused here.
Invariant FailureSaysWhy(std::string successText) {
    return {"a failure says why", [successText](Board&, const RunResult& r,
                                                const std::optional<Fault>&, std::string& why) {
                if (r.status == 0) return true;
                why = "status " + std::to_string(r.status) + ", output: " + r.output;
                return !r.output.empty() && r.output.find(successText) == std::string::npos;
            }};
}

std::vector<uint64_t> SweepSteps(uint64_t count, uint64_t maxSteps) {
    std::vector<uint64_t> steps;
    if (count == 0) return steps;
    if (maxSteps == 0 || count <= maxSteps) {
        for (uint64_t s = 1; s <= count; ++s)
            steps.push_back(s);
        return steps;
    }
    if (maxSteps == 1) return {1};
    // Evenly spread over [1, count], first and last included; rounding never repeats a step
    // because count > maxSteps.
    for (uint64_t i = 0; i < maxSteps; ++i) {
        // Adding half the divisor rounds to the nearest step: count 10 with maxSteps 3 gives 1, 6
        // and 10. The divisor is why maxSteps 1 is answered above.
        steps.push_back(1 + (i * (count - 1) + (maxSteps - 1) / 2) / (maxSteps - 1));
    }
    return steps;
}

namespace {

// The sanitizer build runs the sweeps the host build runs at every step; there a sweep takes at
// most this many steps of each class, spread evenly, so that its fault paths run under the
// sanitizers without paying for the whole sweep twice.
#ifdef BENCH_SAMPLED_SWEEPS
constexpr uint64_t kSampledSteps = 40;
#else
constexpr uint64_t kSampledSteps = 0;
#endif

}  // namespace

bool SweepsSampled() {
    return kSampledSteps != 0;
}

namespace {

uint64_t StepsToTake(uint64_t maxSteps) {
    if (kSampledSteps == 0) return maxSteps;
    return maxSteps == 0 ? kSampledSteps : std::min(maxSteps, kSampledSteps);
}

}  // namespace

SweepReport RunFaultSweep(const SweepFlow& flow, const SweepConfig& config) {
    SweepReport report;
    // The clean run carries one fault per class that never fires: what it sees is the number of
    // steps of that class inside the sweep's range.
    std::vector<Fault> probes;
    for (OpClass op : config.classes) {
        probes.push_back({op, UINT64_MAX, FaultAction::Drop, 0, config.first, config.last});
    }
    report.cleanResult = RunOnce(flow, probes, std::nullopt, {}, report, &report.steps);
    if (!report.failures.empty()) return report;

    const Budget budget = BudgetOf(report, config);
    for (size_t c = 0; c < config.classes.size(); ++c) {
        for (uint64_t step : SweepSteps(report.steps[c], StepsToTake(config.maxSteps))) {
            for (FaultAction action : config.actions) {
                Fault f{config.classes[c], step, action, config.mask, config.first, config.last};
                RunOnce(flow, {f}, f, budget, report, nullptr);
                ++report.runs;
            }
        }
    }
    return report;
}

SweepReport RunPlantedSweep(const SweepFlow& flow, const PlantedSweep& sweep,
                            const SweepConfig& config) {
    SweepReport report;
    uint64_t count = 0;
    Planting clean;
    clean.inspect = [&](Board& board) { count = sweep.count(board); };
    report.cleanResult = RunOnce(flow, {}, std::nullopt, {}, report, &report.steps, clean);
    if (!report.failures.empty()) return report;
    report.steps = {count};
    const Budget budget = BudgetOf(report, config);
    for (uint64_t step : SweepSteps(count, StepsToTake(config.maxSteps))) {
        Planting planting;
        planting.plant = [&](Board& board) { sweep.plant(board, step); };
        planting.planted = sweep.describe(step);
        RunOnce(flow, {}, std::nullopt, budget, report, nullptr, planting);
        ++report.runs;
    }
    return report;
}

std::map<std::string, uint64_t> SweepReport::ExcusedByName() const {
    std::map<std::string, uint64_t> byName;
    for (const SweepExcuse& e : excused)
        ++byName[e.excuse];
    return byName;
}

std::string SweepReport::Summary(size_t maxListed) const {
    char line[256];
    std::snprintf(line, sizeof line,
                  "clean run: %llu port reads, %llu port writes, %llu EC reads, %llu EC writes, "
                  "%llu USB bytes out, %llu USB bytes in; %llu faulted runs, %zu failures, "
                  "%zu excused\n",
                  static_cast<unsigned long long>(clean[OpClass::PortRead]),
                  static_cast<unsigned long long>(clean[OpClass::PortWrite]),
                  static_cast<unsigned long long>(clean[OpClass::EcRead]),
                  static_cast<unsigned long long>(clean[OpClass::EcWrite]),
                  static_cast<unsigned long long>(clean[OpClass::UsbOut]),
                  static_cast<unsigned long long>(clean[OpClass::UsbIn]),
                  static_cast<unsigned long long>(runs), failures.size(), excused.size());
    std::string out = line;
    for (const auto& [name, count] : ExcusedByName()) {
        std::snprintf(line, sizeof line, "  excused: %llu run%s: %s\n",
                      static_cast<unsigned long long>(count), count == 1 ? "" : "s", name.c_str());
        out += line;
    }
    for (size_t i = 0; i < failures.size() && i < maxListed; ++i) {
        const SweepFailure& f = failures[i];
        if (f.fault) {
            out += f.fault->Describe();
        } else {
            out += f.planted.empty() ? std::string("clean run") : f.planted;
        }
        out += ": " + f.invariant + ": " + f.why;
        out += " (status " + std::to_string(f.result.status) + ")\n";
        if (!f.result.output.empty()) out += "  output: " + f.result.output.substr(0, 300) + "\n";
    }
    for (size_t i = 0; i < excused.size() && i < maxListed; ++i) {
        const SweepExcuse& e = excused[i];
        out += "excused: " + e.fault.Describe() + ": " + e.excuse;
        out += e.what.empty() ? "\n" : ": " + e.what + "\n";
    }
    return out;
}

}  // namespace bench
