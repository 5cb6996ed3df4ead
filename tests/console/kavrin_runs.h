// kavrin run whole on a simulated board, as the console's and the host transports' tests run it:
// its words after the program's name, and a save of all pages over a connection into a file.
#pragma once

#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/program_run.h"

namespace console_test {

using Args = std::vector<std::string>;

bench::RunResult Kavrin(bench::Board& board, Args args);
// `/s path` after the connection's words, with no file left at `path` from before.
bench::RunResult Save(bench::Board& board, Args connection, const std::string& path);

}  // namespace console_test
