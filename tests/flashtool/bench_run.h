// What the zelflash benchmarks share: one run of the program on a bench board with its cost
// (virtual time, port operations, register accesses, host CPU), and the image file it is given.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "flashtool/zelflash_main.h"
#include "tests/flashtool/flash_bench.h"

namespace test {

inline double ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// EC register accesses the board has seen.
inline uint64_t RegisterOps(bench::Board& board) {
    const bench::OpCounts& c = board.Faults().Counts();
    return c[bench::OpClass::EcRead] + c[bench::OpClass::EcWrite];
}

struct RunCost {
    int status = 1;
    uint64_t us = 0;     // virtual time: the time on real hardware
    uint64_t ports = 0;  // port operations
    uint64_t regs = 0;   // EC register accesses
    double cpuNs = 0;    // host CPU of the run
};

// "zelflash <the target's connection> <words>" on `board`, measured.
inline RunCost MeasureRun(bench::Board& board, const FlashTarget& t,
                          const std::vector<std::string>& words) {
    std::vector<std::string> args{"zelflash"};
    args.insert(args.end(), t.args.begin(), t.args.end());
    args.insert(args.end(), words.begin(), words.end());
    const uint64_t us = board.Clock().NowUs();
    const uint64_t ports = board.Bus().Counters().Total();
    const uint64_t regs = RegisterOps(board);
    const double cpu = ThreadCpuNs();
    bench::RunResult r = bench::RunProgram(board, ZelflashMain, args);
    RunCost cost;
    cost.cpuNs = ThreadCpuNs() - cpu;
    cost.status = r.status;
    cost.us = board.Clock().NowUs() - us;
    cost.ports = board.Bus().Counters().Total() - ports;
    cost.regs = RegisterOps(board) - regs;
    return cost;
}

// A new folder under the system's temporary folder; empty when none could be made.
inline std::filesystem::path TempFolder(const char* stem) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

inline bool WriteImage(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace test
