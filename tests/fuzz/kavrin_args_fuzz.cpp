// kavrin's command line: any words, one a line of the input.
#include "console/console_options.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunOnBench(fuzz::Words("kavrin", fuzz::Text(data, size)), [](int argc, char** argv) {
        ConsoleOptions options{};
        return ParseConsoleOptions(argc, argv, &options);
    });
    return 0;
}
