// zelflash's command line and plan: any words, one a line of the input.
#include "flashtool/flash_options.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunOnBench(fuzz::Words("zelflash", fuzz::Text(data, size)), [](int argc, char** argv) {
        FlashOptions options;
        InitFlashOptions(&options);
        bool ok = ParseFlashArgs(argc, argv, &options);
        FreeFlashOptions(&options);
        return ok ? 0 : 1;
    });
    return 0;
}
