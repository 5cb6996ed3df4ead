// Raw speed of the simulated board: port operations per second through the bus, and EC bytes
// per second through an index window, as the tools' own benchmarks will see them.
#include <benchmark/benchmark.h>

#include "bench/harness/board.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kBase = bench::IndexWindow::kDefaultBase;

void BM_PortIn8(benchmark::State& state) {
    bench::Board board;
    board.AddIndexedEc(0x4F85);
    for (auto _ : state)
        benchmark::DoNotOptimize(board.Bus().In8(kBase + 3));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortIn8);

void BM_PortOut8(benchmark::State& state) {
    bench::Board board;
    board.AddIndexedEc(0x4F85);
    for (auto _ : state)
        board.Bus().Out8(kBase + 2, 0x1E);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortOut8);

// One EC byte the way a block read moves it: low address byte, then data; through the platform
// layer, as a tool calls it.
void BM_WindowByteRead(benchmark::State& state) {
    bench::Board board;
    board.AddIndexedEc(0x4F85);
    board.Install();
    plat::Out8(kBase + 1, 0x10);
    uint8_t low = 0;
    for (auto _ : state) {
        plat::Out8(kBase + 2, low++);
        benchmark::DoNotOptimize(plat::In8(kBase + 3));
    }
    state.SetItemsProcessed(state.iterations());
    // Virtual time the same traffic costs on the bus of a real board.
    state.counters["bus_us_per_byte"] =
        static_cast<double>(board.Clock().NowUs()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WindowByteRead);

}  // namespace
