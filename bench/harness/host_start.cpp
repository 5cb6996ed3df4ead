// Start-up of the hosted programs (Linux and Windows), the one place that picks the machine: with
// ECBENCH set the program talks to a simulated board instead of the machine's ports; otherwise
// it runs on the real hardware. The result record, when one is asked for, is written here once
// the run (and in bench mode the board's summary) is over.
#include "bench/harness/bench_mode.h"
#include "platform/machine.h"
#include "platform/result_file.h"

int main(int argc, char** argv) {
    plat::machine::BeginProcess();
    if (!record::OpenResultFile(kAppIdentity)) return plat::machine::EndProcess(1);
    int status = 0;
    if (std::optional<bench::BenchSettings> bench = bench::BenchSettingsFromEnvironment()) {
        status = bench::RunInBenchMode(*bench, AppMain, argc, argv);
    } else {
        status = AppMain(argc, argv);
    }
    return plat::machine::EndProcess(record::CloseResultFile(status));
}
