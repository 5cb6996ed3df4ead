#include "tests/console/kavrin_runs.h"

#include <filesystem>

#include "console/kavrin_main.h"

namespace console_test {

bench::RunResult Kavrin(bench::Board& board, Args args) {
    args.insert(args.begin(), "kavrin");
    return bench::RunProgram(board, KavrinMain, args);
}

bench::RunResult Save(bench::Board& board, Args connection, const std::string& path) {
    std::filesystem::remove(path);
    connection.insert(connection.end(), {"/s", path});
    return Kavrin(board, connection);
}

}  // namespace console_test
