// The floor a PD link puts under every Vux command carried over a BMC bridge: the CC line's time
// of one command, from the start written to the bridge until its receiver is quiet again (the
// answer taken and its GoodCRC sent), and the messages and GoodCRCs each way per command, for
// the commands a block read and a block write are made of. The host here writes the bridge's
// registers directly and polls every 10 us, so the time is the line's alone, without the
// carrier's own traffic to the bridge.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/models/bmc_bridge.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Line {
    Line() : target(bench::EcChip::FromChipId(0x4F85)), bridge(clock, *target, nullptr) {
        bridge.BridgeInterface().Receive(0xC8, 0);  // the bridge's 8051 halted
        bridge.BridgeInterface().EndCommand();
        bridge.BridgeInterface().DropAnswer();
        for (auto [addr, value] : {std::pair<uint16_t, uint8_t>{0x0600, 0x03},
                                   {0x0607, 0x01},
                                   {0x0613, 0x4F},
                                   {0x0614, 0xFF},
                                   {0x0615, 0x00},
                                   {0x0616, 0x7F}})
            W(addr, value);
    }
    void W(uint16_t addr, uint8_t v) { bridge.Chip().Write(addr, v); }
    uint8_t R(uint16_t addr) { return bridge.Chip().Read(addr); }
    // One command through the bridge; false when it did not end within 10 ms.
    bool Exchange(const Bytes& cmd, bool answers) {
        const size_t d = cmd.size() - 1;
        W(0x0612, static_cast<uint8_t>(((d + 3) / 4 + 1) << 4));
        W(0x0617, cmd[0]);
        for (size_t i = 0; i < d; ++i)
            W(static_cast<uint16_t>(0x0618 + i), cmd[1 + i]);
        W(0x0602, 0xFF);
        W(0x0603, 0x4C);
        W(0x0610, 0x01);
        const uint8_t done = answers ? 0x13 : 0x12;
        for (int i = 0; i < 1000; ++i, clock.AdvanceUs(10)) {
            if (R(0x0602) == done && R(0x0603) == 0) return true;
        }
        return false;
    }

    plat::VirtualClock clock;
    std::unique_ptr<bench::EcChip> target;
    bench::BmcBridge bridge;
};

void BM_BmcCommand(benchmark::State& state) {
    struct Kind {
        Bytes cmd;
        bool answers;
    };
    const Kind kinds[] = {
        {{0x30, 0x00, 0x12, 0x34}, true}, {{0x33}, true}, {{0x40, 0x00, 0x20, 0x00, 0x5A}, false}};
    const Kind& k = kinds[state.range(0)];
    Line line;
    const uint64_t startUs = line.clock.NowUs();
    for (auto _ : state) {
        if (!line.Exchange(k.cmd, k.answers)) state.SkipWithError("the command did not end");
    }
    const double n = static_cast<double>(state.iterations());
    const bench::PdCounters& c = line.bridge.Line().Counters();
    state.counters["line_us_per_command"] = static_cast<double>(line.clock.NowUs() - startUs) / n;
    state.counters["messages_out"] = static_cast<double>(c.messagesOut) / n;
    state.counters["messages_in"] = static_cast<double>(c.messagesIn) / n;
    state.counters["goodcrcs_in"] = static_cast<double>(c.goodCrcsIn) / n;
    state.counters["goodcrcs_out"] = static_cast<double>(c.goodCrcsOut) / n;
}
BENCHMARK(BM_BmcCommand)
    ->ArgName("read30_next33_write40")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1000);

}  // namespace
