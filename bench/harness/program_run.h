// Runs a program's entry in-process on a board: the board installed, the output captured, the
// arguments given as 8-bit text, and the bus's budget verdict noted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/harness/board.h"

namespace bench {

// The status of a run the bus aborted because it kept going far past its operation budget.
constexpr int kAbortedStatus = -1;

using ProgramMain = std::function<int(int argc, char** argv)>;

struct RunResult {
    int status = 0;               // the program's exit status (0: success)
    std::string output;           // everything it printed
    bool budgetExceeded = false;  // the bus's operation budget ran out during the run
};

// argv[0] is args[0]; the board is installed for the run and uninstalled afterwards.
RunResult RunProgram(Board& board, const ProgramMain& main, const std::vector<std::string>& args);

}  // namespace bench
