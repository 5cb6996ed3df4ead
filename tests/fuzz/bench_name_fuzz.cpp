// ECBENCH values that name a board (not a file): a board or one line that says why not.
#include <cstdlib>
#include <string>

#include "bench/harness/bench_mode.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view name = fuzz::Text(data, size);
    // A value with '/' or ending in ".board" names a board file: that reader has its own target.
    if (name.find('/') != std::string_view::npos || name.ends_with(".board")) return 0;
    std::string error;
    auto board = bench::MakeBenchBoard(name, error);
    if (!board && error.empty()) std::abort();
    return 0;
}
