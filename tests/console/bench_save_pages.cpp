// Saving all pages on the bench: over a 4F8x's index window, the port operations per save and
// per saved byte against the least the window protocol allows for one reading of every page,
// and the bus time a real board would spend; over the Vux debug interface (SPI and I2C), the
// USB round trips per saved byte and the time a real adapter would take. The window's least: per
// page one write of the high address byte, one more at every 256-byte boundary the page
// crosses, and per byte a write of the low address byte and a read of the data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/harness/board.h"
#include "console/kavrin_access.h"
#include "console/page_layout.h"
#include "console/save_pages.h"
#include "ecaccess/ec_connection.h"
#include "tests/console/pattern_board.h"
#include "tests/support/open_connections.h"

namespace {

// A save's target in a folder of its own, made fresh for the run and removed after it.
class SaveTarget {
  public:
    SaveTarget() {
        char folder[] = "/tmp/bench_save_pages_XXXXXX";
        if (mkdtemp(folder)) folder_ = folder;
    }
    ~SaveTarget() {
        if (folder_.empty()) return;
        std::remove(Path().c_str());
        rmdir(folder_.c_str());
    }
    bool Made() const { return !folder_.empty(); }
    std::string Path() const { return folder_ + "/pages.txt"; }

  private:
    std::string folder_;
};

uint64_t WindowMinimumOps(const PageLayout& layout) {
    uint64_t ops = 0;
    for (const PageDef* page : VisiblePages(layout)) {
        uint64_t crossings = (page->last >> 8) - (page->first >> 8);
        ops += 1 + crossings + 2 * uint64_t{PageLength(*page)};
    }
    return ops;
}

uint64_t SavedBytes(const PageLayout& layout) {
    uint64_t bytes = 0;
    for (const PageDef* page : VisiblePages(layout))
        bytes += PageLength(*page);
    return bytes;
}

void BM_SaveAllPages4F8x(benchmark::State& state) {
    const int oldLayout = static_cast<int>(state.range(0));
    ResetEcAccessState(kKavrinAccess);
    bench::Board board;
    board.AddIndexedEc(0x4F85);
    board.Install();
    EcConnection* conn = test::OpenIndexIo();
    if (!conn) {
        state.SkipWithError("index I/O did not open");
        return;
    }
    const SaveTarget target;
    const std::string path = target.Path();
    board.Bus().ResetCounters();
    const uint64_t startUs = board.Clock().NowUs();
    if (!target.Made()) state.SkipWithError("no folder for the file");
    for (auto _ : state) {
        if (!SaveAllPages(conn, path.c_str(), oldLayout)) state.SkipWithError("the save failed");
    }
    const double saves = static_cast<double>(state.iterations());
    const double ops = static_cast<double>(board.Bus().Counters().Total()) / saves;
    const PageLayout layout = SelectLayout(*conn, oldLayout);
    const double minimum = static_cast<double>(WindowMinimumOps(layout));
    state.counters["port_ops_per_save"] = ops;
    state.counters["port_ops_per_saved_byte"] = ops / static_cast<double>(SavedBytes(layout));
    state.counters["window_minimum_ops"] = minimum;
    state.counters["ops_over_minimum"] = ops / minimum;
    state.counters["bus_ms_per_save"] =
        static_cast<double>(board.Clock().NowUs() - startUs) / saves / 1000.0;
    CloseConnection(conn);
    ResetEcAccessState(kKavrinAccess);
}
BENCHMARK(BM_SaveAllPages4F8x)->ArgName("old")->Arg(0)->Arg(1);

// A 4F85's pages with the SFR and IRAM pages of the debug interface.
void BM_SaveAllPagesOverVux(benchmark::State& state) {
    const bool i2c = state.range(0) != 0;
    console_test::OpenDebugBoard open(0x4F85, i2c ? bench::VuxBus::I2c : bench::VuxBus::Spi);
    if (!open.conn) {
        state.SkipWithError("the debug interface did not open");
        return;
    }
    const console_test::DebugBoard& rig = open.rig;
    const SaveTarget target;
    const std::string path = target.Path();
    rig.adapter.chip->ResetCounters();
    const uint64_t startUs = rig.board.Clock().NowUs();
    if (!target.Made()) state.SkipWithError("no folder for the file");
    for (auto _ : state) {
        if (!SaveAllPages(open.conn, path.c_str(), 0)) state.SkipWithError("the save failed");
    }
    const double saves = static_cast<double>(state.iterations());
    const double bytes = static_cast<double>(SavedBytes(SelectLayout(*open.conn, 0)));
    const bench::UsbCounters& usb = rig.adapter.chip->Counters();
    state.counters["saved_bytes"] = bytes;
    state.counters["usb_round_trips_per_save"] = static_cast<double>(usb.RoundTrips()) / saves;
    state.counters["usb_bytes_in_per_saved_byte"] =
        static_cast<double>(usb.bytesIn) / saves / bytes;
    state.counters["predicted_s"] =
        static_cast<double>(rig.board.Clock().NowUs() - startUs) / saves / 1e6;
}
BENCHMARK(BM_SaveAllPagesOverVux)->ArgName("i2c")->Arg(0)->Arg(1)->Iterations(1);

}  // namespace
