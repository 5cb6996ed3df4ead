// gorvi's command line: any words, one a line of the input.
#include "eflash2/gorvi_args.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunOnBench(fuzz::Words("gorvi", fuzz::Text(data, size)), [](int argc, char** argv) {
        gorvi::GorviOptions options;
        return static_cast<int>(gorvi::ParseArgs(argc, argv, &options));
    });
    return 0;
}
