// gorvi's cost on the bench: port operations and EC commands per programmed byte against the
// protocol's own count, the time a 128 KiB update takes at the bench's timing (virtual clock),
// which is the prediction for real hardware, and that time's floor under the same timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gorvi_bench.h"

namespace {

// Command-port bytes the update frames need per programmed byte when every status read shows
// the part ready at once: EfWrite (2), a WaitReady (5) + EfSelect (1) + EfOpcode (2) per pair,
// and the EfRead (1) of the blank check, of the verify and of the final read-back.
constexpr double kProtocolCommandsPerByte = 2 + 8.0 / 2 + 1 + 1 + 1;
// Bytes the EC sends back per programmed byte: the three reads, and half a status read.
constexpr double kProtocolRepliesPerByte = 1 + 1 + 1 + 0.5;
// Each command byte is at least one status read and one write; each byte sent back adds an OBF
// read and a data read.
constexpr double kProtocolOpsPerByte = kProtocolCommandsPerByte * 2 + kProtocolRepliesPerByte * 2;
// The pause after the success message.
constexpr double kPauseUs = 3e6;

void BM_Update128K(benchmark::State& state) {
    const uint32_t size = 0x20000;
    const auto image = gorvi_test::TestImage(size);
    double ops = 0;
    double commands = 0;
    double virtualUs = 0;
    double floorUs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gorvi_test::GorviBench b(size);
        auto file = b.WriteFile("ec.bin", image);
        b.Board().Bus().ResetCounters();
        uint64_t startUs = b.Board().Clock().NowUs();
        state.ResumeTiming();
        int status = b.Run({"/u", file});
        state.PauseTiming();
        if (status != 0 || b.Eflash().Contents() != image) state.SkipWithError("update failed");
        ops = static_cast<double>(b.Board().Bus().Counters().Total());
        commands = static_cast<double>(b.Ec().CommandsTaken());
        virtualUs = static_cast<double>(b.Board().Clock().NowUs() - startUs);
        // The bench's own timing with no polling: every command byte is taken takeUs after it
        // was written, every reply is ready replyUs after its command, and each block erase
        // keeps the part busy for its time (a word program's is shorter than the status read
        // that follows it). Port cycles and per-block set-up are left out.
        const auto& ec = b.Ec().Times();
        const auto& flash = b.Eflash().Times();
        floorUs = size * (kProtocolCommandsPerByte * static_cast<double>(ec.takeUs) +
                          kProtocolRepliesPerByte * static_cast<double>(ec.replyUs)) +
                  static_cast<double>(size / 1024 * flash.blockEraseUs);
        state.ResumeTiming();
    }
    state.counters["port_ops_per_byte"] = ops / size;
    state.counters["protocol_ops_per_byte"] = kProtocolOpsPerByte;
    state.counters["commands_per_byte"] = commands / size;
    state.counters["protocol_commands_per_byte"] = kProtocolCommandsPerByte;
    // Includes the fixed pause of the run: 3 s after the success message.
    state.counters["predicted_s"] = virtualUs / 1e6;
    state.counters["floor_s"] = floorUs / 1e6;
    state.counters["predicted_over_floor"] = (virtualUs - kPauseUs) / floorUs;
}
BENCHMARK(BM_Update128K)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
