// A whole register script file, read line by line as the runner reads it: every read ends, a bad
// line's text starts with "Bad line: ", and the reader reaches the end of the file.
#include <cstdlib>
#include <string>

#include "console/script_file.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFile input(data, size);
    if (!input.ok()) return 0;
    ScriptFile file;
    if (!file.Open(input.path())) return 0;
    // Each call consumes at least one piece, and pieces hold at least one byte.
    for (size_t calls = 0; calls <= size + 1; ++calls) {
        ScriptCommand command;
        std::string err;
        if (ReadScriptLine(file, &command, &err)) continue;
        if (err.empty()) return 0;
        if (err.rfind("Bad line: ", 0) != 0) std::abort();
    }
    std::abort();  // more lines than bytes: the reader went round in circles
}
