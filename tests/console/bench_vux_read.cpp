// Reading 64 KiB of a 4F85's EC space over the Vux debug interface on the bench, over each
// carrier: USB round trips (driver writes and reads) and bytes each way per register byte, and
// the time a real adapter would take, against the least the framing allows (a transaction covers
// at most 4096 bytes, so one write and one read for each of the 16) and against the serial
// clock's own time for the bits clocked.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/vux_adapter_board.h"
#include "console/kavrin_access.h"
#include "ecaccess/ec_connection.h"
#include "tests/console/pattern_board.h"

namespace {

constexpr uint32_t kReadBytes = 64 * 1024;
constexpr double kLeastRoundTrips = 2.0 * (kReadBytes / 4096);

void BM_VuxRead64K(benchmark::State& state) {
    const bool i2c = state.range(0) != 0;
    console_test::OpenDebugBoard open(0x4F85, i2c ? bench::VuxBus::I2c : bench::VuxBus::Spi);
    EcConnection* conn = open.conn;
    if (!conn) {
        state.SkipWithError("the debug interface did not open");
        return;
    }
    const console_test::DebugBoard& rig = open.rig;
    std::vector<uint8_t> buf(kReadBytes);
    const bench::MpsseEngine& mpsse = *rig.adapter.chip->Channel(0).Mpsse();
    const uint64_t bitsBefore = mpsse.Counters().bitsClocked;
    rig.adapter.chip->ResetCounters();
    const uint64_t startUs = rig.board.Clock().NowUs();
    for (auto _ : state) {
        if (!ReadRegs(conn, 0, buf.data(), kReadBytes)) state.SkipWithError("the read failed");
    }
    const double reads = static_cast<double>(state.iterations());
    const bench::UsbCounters& usb = rig.adapter.chip->Counters();
    const double roundTrips = static_cast<double>(usb.RoundTrips()) / reads;
    state.counters["usb_round_trips"] = roundTrips;
    state.counters["least_round_trips"] = kLeastRoundTrips;
    state.counters["round_trips_over_least"] = roundTrips / kLeastRoundTrips;
    state.counters["status_polls"] = static_cast<double>(usb.statusPolls) / reads;
    state.counters["bytes_out_per_byte"] = static_cast<double>(usb.bytesOut) / reads / kReadBytes;
    state.counters["bytes_in_per_byte"] = static_cast<double>(usb.bytesIn) / reads / kReadBytes;
    // The serial clock's own time for the bits the framing clocks: the floor of any framing
    // that clocks them.
    const double bits = static_cast<double>(mpsse.Counters().bitsClocked - bitsBefore) / reads;
    state.counters["bits_clocked_per_byte"] = bits / kReadBytes;
    state.counters["clock_floor_s"] = bits / mpsse.SckHz();
    state.counters["predicted_s"] =
        static_cast<double>(rig.board.Clock().NowUs() - startUs) / reads / 1e6;
}
BENCHMARK(BM_VuxRead64K)->ArgName("i2c")->Arg(0)->Arg(1)->Iterations(2);

}  // namespace
