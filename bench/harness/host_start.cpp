// Start-up of the Linux programs. With ECBENCH set, the program talks to a simulated board
// instead of the machine's ports; otherwise it runs on the real hardware.
#include "bench/harness/bench_mode.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (std::optional<bench::BenchSettings> bench = bench::BenchSettingsFromEnvironment()) {
        return bench::RunInBenchMode(*bench, AppMain, argc, argv);
    }
    int status = AppMain(argc, argv);
    plat::FlushOutput();
    return status;
}
