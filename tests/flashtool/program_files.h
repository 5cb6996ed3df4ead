// Runs of the whole flash tool for the tests, and their files and output: images in the test's temporary
// folder, read back whole, and lines looked for in what a run printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "flashtool/zelflash_main.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/support/byte_files.h"
#include "tests/support/temp_path.h"

namespace test {

// One run of the program on `board`, with the target's connection before `words`.
inline bench::RunResult RunOn(bench::Board& board, const FlashTarget& t,
                              std::vector<std::string> words) {
    std::vector<std::string> args{"zelflash"};
    args.insert(args.end(), t.args.begin(), t.args.end());
    args.insert(args.end(), words.begin(), words.end());
    return bench::RunProgram(board, ZelflashMain, args);
}

inline std::string TempPath(const std::string& name) {
    return TempPath("zelflash", name);
}

// Writes `bytes` to the temporary file `name`; its path.
inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = TempPath(name);
    WriteBytes(path, bytes);
    return path;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    return ReadBytes(path);
}

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace test
