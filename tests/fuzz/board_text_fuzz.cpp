// Bench board files: any text gives a board or one line that says why not.
#include <cstdlib>
#include <string>

#include "bench/harness/bench_mode.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto board = bench::ParseBoardText(fuzz::Text(data, size), "fuzz.board", error);
    if (!board && error.empty()) std::abort();
    if (!board && error.find('\n') != std::string::npos && error.find('\n') + 1 != error.size())
        std::abort();
    return 0;
}
