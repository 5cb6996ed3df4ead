// Saving all pages of a 4F8x over index I/O on the bench: port operations per save against the
// least the window protocol allows for one reading of every page, and the bus time a real board
// would spend. The least: per page one write of the high address byte, one more at every
// 256-byte boundary the page crosses, and per byte a write of the low address byte and a read of
// the data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/harness/board.h"
#include "console/page_layout.h"
#include "console/save_pages.h"
#include "ecaccess/ec_connection.h"
#include "hostio/kavrin_access.h"

namespace {

uint64_t WindowMinimumOps(const PageLayout& layout) {
    uint64_t ops = 0;
    for (const PageDef* page : VisiblePages(layout)) {
        uint64_t crossings = (page->last >> 8) - (page->first >> 8);
        ops += 1 + crossings + 2 * uint64_t{PageLength(*page)};
    }
    return ops;
}

void BM_SaveAllPages4F8x(benchmark::State& state) {
    const int oldLayout = static_cast<int>(state.range(0));
    ResetEcAccessState(kKavrinAccess);
    bench::Board board;
    board.AddIndexedEc(0x4F85);
    board.Install();
    ConnConfig config{};
    config.indexBase = bench::IndexWindow::kDefaultBase;
    EcConnection* conn = OpenConnection(_CONN_IDX, config);
    if (!conn) {
        state.SkipWithError("index I/O did not open");
        return;
    }
    const std::string path = "/tmp/bench_save_pages_" + std::to_string(oldLayout) + ".txt";
    board.Bus().ResetCounters();
    const uint64_t startUs = board.Clock().NowUs();
    for (auto _ : state) {
        if (!SaveAllPages(conn, path.c_str(), oldLayout)) state.SkipWithError("the save failed");
    }
    const double saves = static_cast<double>(state.iterations());
    const double ops = static_cast<double>(board.Bus().Counters().Total()) / saves;
    const double minimum = static_cast<double>(WindowMinimumOps(SelectLayout(*conn, oldLayout)));
    state.counters["port_ops_per_save"] = ops;
    state.counters["window_minimum_ops"] = minimum;
    state.counters["ops_over_minimum"] = ops / minimum;
    state.counters["bus_ms_per_save"] =
        static_cast<double>(board.Clock().NowUs() - startUs) / saves / 1000.0;
    CloseConnection(conn);
    ResetEcAccessState(kKavrinAccess);
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveAllPages4F8x)->ArgName("old")->Arg(0)->Arg(1);

}  // namespace
