// Saving a second EC's pages through the first EC's SMBus (tunnels of kinds 2, 1 and 4) and a
// target's pages through the BMC bridge, on bench boards: the time a real board would take, and
// for the tunnels the SMBus transactions per save against the register-access protocol's count,
// 2 + ceil(n / chunk) per page of n bytes (chunks of 32 bytes, 8 on the SMB design's window).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/board_catalog.h"
#include "bench/harness/program_run.h"
#include "bench/models/ec_smbus.h"
#include "console/kavrin_main.h"
#include "tests/console/saved_pages.h"

namespace {

struct Route {
    const char* board;
    std::vector<std::string> connection;
    unsigned chunk;  // 0: not a tunnel
};

const Route kRoutes[] = {
    {"4f85+ec2=5d10@0", {"/idx", "ff2c", "/ecsmb", "0", "c0"}, 32},
    {"5d10+ec2=4f85@0", {"/idx", "ff2c", "/ecsmb1", "0", "c0"}, 8},
    {"4f85+ec2=4f85@0", {"/idx", "ff2c", "/ecsmb1", "0", "c0"}, 32},
    {"4f85+ec2=5d10@0", {"/idx", "ff2c", "/ecsmb4", "0", "c0"}, 32},
    {"4f85+bmc@c8", {"/vuxi2c", "c8", "/bmc"}, 0},
    {"4f85+bmc@c8", {"/vuxi2c", "c8", "/bmc", "sop2"}, 0},
};

// The protocol's count for one read of every page in the file.
double ProtocolTransactions(const std::string& text, unsigned chunk, double& bytes) {
    auto blocks = console_test::ParseSavedPages(text);
    double count = 0;
    bytes = 0;
    for (const console_test::SavedBlock& block :
         blocks.value_or(std::vector<console_test::SavedBlock>{})) {
        size_t n = block.Bytes().value_or(std::vector<uint8_t>{}).size();
        bytes += static_cast<double>(n);
        count += 2 + static_cast<double>((n + chunk - 1) / chunk);
    }
    return count;
}

void BM_SaveThrough(benchmark::State& state) {
    const Route& route = kRoutes[state.range(0)];
    char folder[] = "/tmp/bench_second_ec_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no folder for the file");
        return;
    }
    const std::string path = std::string(folder) + "/pages.txt";
    std::vector<std::string> args{"kavrin"};
    args.insert(args.end(), route.connection.begin(), route.connection.end());
    args.insert(args.end(), {"/s", path});
    double us = 0, transactions = 0;
    for (auto _ : state) {
        bench::Board board;
        std::string error;
        if (!bench::AddBoardPart(board, route.board, error)) state.SkipWithError(error.c_str());
        const uint64_t start = board.Clock().NowUs();
        if (bench::RunProgram(board, KavrinMain, args).status != 0) state.SkipWithError("failed");
        us = static_cast<double>(board.Clock().NowUs() - start);
        if (route.chunk)
            transactions = static_cast<double>(bench::EcSmbusOf(board.Ec(0))->Counters().transactions);
    }
    std::string label = route.board;
    for (const std::string& word : route.connection)
        label += " " + word;
    state.SetLabel(label);
    state.counters["predicted_s_per_save"] = us / 1e6;
    if (route.chunk) {
        FILE* f = std::fopen(path.c_str(), "rb");
        std::string text;
        for (int c; f && (c = std::fgetc(f)) != EOF;)
            text.push_back(static_cast<char>(c));
        if (f) std::fclose(f);
        double bytes = 0;
        const double protocol = ProtocolTransactions(text, route.chunk, bytes);
        state.counters["smbus_transactions"] = transactions;
        state.counters["protocol_transactions"] = protocol;
        state.counters["transactions_per_byte"] = transactions / bytes;
        state.counters["over_protocol"] = transactions / protocol;
    }
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_SaveThrough)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
