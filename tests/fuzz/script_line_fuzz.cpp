// One line of a register script: whatever it holds, the parse ends with a command, an empty
// line or a bad one, and a command's fields stay in their ranges.
#include <cstdlib>

#include "console/script_command.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptCommand command;
    ScriptLine kind = ParseScriptLine(fuzz::Text(data, size), &command);
    if (kind != ScriptLine::Command) return 0;
    if (command.port && command.width != 1 && command.width != 2 && command.width != 4)
        std::abort();
    if (!command.port && command.width != 1) std::abort();
    return 0;
}
