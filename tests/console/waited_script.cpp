/*
 * Writes a small register script, then judges by the EC's final byte and the output whether it ran
 * through.
 */
#include "tests/console/waited_script.h"

#include "tests/console/saved_pages.h"

namespace console_test {

// a5 and 0f leave 05, the value RanWhole expects at 0x1410.
const char kWaitedScript[] =
    "w 1410 a5\n"
    "wait 1410 ff a5 200\n"
    "and 1410 0f\n"
    "wait 1410 ff 05 200\n"
    "echo done\n";

void WriteWaitedScript(const std::string& path) {
    WriteWholeFile(path, kWaitedScript);
}

bool RanWhole(const bench::EcChip& ec, const bench::RunResult& result) {
    // The newline put in front lets done match even as the first output line.
    return ec.Peek(0x1410) == 0x05 && ("\n" + result.output).find("\ndone\n") != std::string::npos;
}

}  // namespace console_test
