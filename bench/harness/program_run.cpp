#include "bench/harness/program_run.h"

#include "bench/harness/output_capture.h"

namespace bench {

RunResult RunProgram(Board& board, const ProgramMain& main, const std::vector<std::string>& args) {
    std::vector<std::string> text = args;
    std::vector<char*> argv;
    for (auto& a : text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    RunResult result;
    OutputCapture capture;
    board.Install();
    try {
        result.status = main(static_cast<int>(text.size()), argv.data());
    } catch (const BusAborted&) {
        result.status = kAbortedStatus;
    }
    plat::FlushOutput();
    board.Uninstall();
    result.output = capture.Text();
    result.budgetExceeded = board.Bus().BudgetExceeded();
    return result;
}

}  // namespace bench
