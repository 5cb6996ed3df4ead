// Start-up of the hosted programs (Linux and Windows), the one place that picks the machine: with
// ECBENCH set the program talks to a simulated board instead of the machine's ports; otherwise
// it runs on the real hardware, recorded when ECTOOLS_TRACE names a file. The result record,
// when one is asked for, is written here once the run (and in bench mode the board's summary)
// is over.
#include "bench/harness/bench_mode.h"
#include "debugif/ftdi_recording.h"
#include "platform/machine.h"
#include "platform/port_recording.h"
#include "platform/result_file.h"

namespace {

// The program with the debug interface's USB in the recording too, when one runs.
int RecordedAppMain(int argc, char** argv) {
    ftdi::RecordUsbWhileRecording();
    const int status = AppMain(argc, argv);
    ftdi::InstallFtdiDevices(nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    plat::machine::BeginProcess();
    if (!record::OpenResultFile(kAppIdentity)) return plat::machine::EndProcess(1);
    int status = 0;
    if (std::optional<bench::BenchSettings> bench = bench::BenchSettingsFromEnvironment()) {
        status = bench::RunInBenchMode(*bench, AppMain, argc, argv);
    } else {
        status = plat::RunRecordedIfAsked(RecordedAppMain, argc, argv);
    }
    return plat::machine::EndProcess(record::CloseResultFile(status));
}
