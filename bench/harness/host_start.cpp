// Start-up of the hosted programs (Linux and Windows), the one place that picks the machine: with
// ECBENCH set the program talks to a simulated board instead of the machine's ports; otherwise
// it runs on the real hardware.
#include "bench/harness/bench_mode.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
    plat::machine::BeginProcess();
    if (std::optional<bench::BenchSettings> bench = bench::BenchSettingsFromEnvironment()) {
        return plat::machine::EndProcess(bench::RunInBenchMode(*bench, AppMain, argc, argv));
    }
    return plat::machine::EndProcess(AppMain(argc, argv));
}
