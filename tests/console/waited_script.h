// The short script the sweeps of kavrin's transports run: every change followed by a wait for its
// result, so that a lost or garbled transaction times the wait out and stops the script, and a
// run counts as whole only when the EC holds the last value and the script's last line was shown.
#pragma once

#include <string>

#include "bench/harness/program_run.h"
#include "bench/models/ec_chip.h"

namespace console_test {

extern const char kWaitedScript[];

// Writes the script to `path`.
void WriteWaitedScript(const std::string& path);
bool RanWhole(const bench::EcChip& ec, const bench::RunResult& result);

}  // namespace console_test
