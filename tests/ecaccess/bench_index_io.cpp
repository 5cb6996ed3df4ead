// Block reads through an open index I/O connection over the bench's window, under each profile
// (second argument: 0 the console's, 1 the flash tool's): host speed in port operations per
// second, the protocol's shape in port operations per byte (2 + 1/256 for long blocks), and the
// virtual bus time a real board would spend per byte.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/harness/board.h"
#include "console/kavrin_access.h"
#include "ecaccess/ec_connection.h"
#include "flashtool/zelflash_access.h"
#include "tests/support/open_connections.h"

namespace {

const EcAccessProfile* const kProfiles[] = {&kKavrinAccess, &kZelflashAccess};

void BM_IndexIoBlockRead(benchmark::State& state) {
    const EcAccessProfile& profile = *kProfiles[state.range(1)];
    ResetEcAccessState(profile);
    bench::Board board;
    board.AddIndexedEc(0x4F85);
    board.Install();
    EcConnection* conn = test::OpenIndexIo();
    if (!conn) {
        state.SkipWithError("index I/O did not open");
        return;
    }
    const auto len = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> buf(static_cast<size_t>(len));
    board.Bus().ResetCounters();
    uint64_t startUs = board.Clock().NowUs();
    for (auto _ : state) {
        ReadRegs(conn, 0x1000, buf.data(), len);
        benchmark::DoNotOptimize(buf.data());
    }
    double ops = static_cast<double>(board.Bus().Counters().Total());
    double bytes = static_cast<double>(state.iterations()) * len;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["port_ops_per_s"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
    state.counters["port_ops_per_byte"] = ops / bytes;
    state.counters["bus_us_per_byte"] =
        static_cast<double>(board.Clock().NowUs() - startUs) / bytes;
    CloseConnection(conn);
    ResetEcAccessState(profile);
}
BENCHMARK(BM_IndexIoBlockRead)->ArgsProduct({{1, 16, 256, 4096, 65536}, {0, 1}});

}  // namespace
