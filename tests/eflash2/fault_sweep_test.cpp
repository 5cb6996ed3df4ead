// gorvi under faults: a port that stops answering, a lost byte or a wrong status bit at every
// step of a short run and at sampled steps of the long ones. No run may hang, report success
// without the eflash or the file being right, or leave an EC that heard everything in eflash mode.
#include "bench/fault_sweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/second_vendor_ec.h"
#include "eflash2/gorvi_main.h"
#include "gorvi_bench.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t k128K = 0x20000;

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "gorvi_sweep_" + std::to_string(::getpid()) + "_" + name;
}

bench::SecondVendorEc& EcOf(bench::Board& board) {
    return *board.Find<bench::SecondVendorEc>();
}

// A quick EC, so that the long flows stay short; the sweep is about faults, not timing.
std::unique_ptr<bench::Board> QuickBoard(const Bytes& contents) {
    auto board = std::make_unique<bench::Board>();
    auto* ec = bench::AddSecondVendorEc(*board, k128K);
    ec->Times().takeUs = 1;
    ec->Times().replyUs = 1;
    if (!contents.empty()) ec->Eflash().Load(0, contents);
    return board;
}

// A fault that garbles a bit read leaves every byte deliverable: once the tool has seen the
// acknowledge (it then shows the identification), the leave command must come. A garbled
// acknowledge leaves the tool unaware that the EC entered eflash mode.
bench::Invariant LeavesEflashModeWhenHeard() {
    return {"leaves eflash mode", [](bench::Board& board, const bench::RunResult& result,
                                     const std::optional<bench::Fault>& fault, std::string& why) {
                bool heard = !fault || fault->action == bench::FaultAction::Corrupt;
                bool entered = result.output.find("Device ID") != std::string::npos;
                if (!heard || !entered || !EcOf(board).InEflashMode()) return true;
                why = "the EC was left in eflash mode";
                return false;
            }};
}

bench::SweepFlow Flow(Bytes start, std::vector<std::string> args,
                      std::function<bool(bench::Board&, const bench::RunResult&)> correct) {
    bench::SweepFlow flow;
    flow.makeBoard = [start] { return QuickBoard(start); };
    flow.run = [args](bench::Board& board) {
        auto all = args;
        all.insert(all.begin(), "gorvi");
        return bench::RunProgram(board, GorviMain, all);
    };
    flow.invariants = {bench::NoHang(), bench::SuccessOnlyIf("the outcome is right", correct),
                       LeavesEflashModeWhenHeard()};
    return flow;
}

// `busyBit`: also misread bits at the data port, where the eflash status comes in. A download
// is not swept so: there those reads are the data itself, which nothing reads twice.
void Sweep(const bench::SweepFlow& flow, uint64_t maxSteps, bool busyBit = true) {
    const std::vector<bench::SweepConfig> configs = [maxSteps, busyBit] {
        bench::SweepConfig base;
        base.maxSteps = maxSteps;
        // Room for the bounds a short run may meet: port waits of 20000 reads and an eflash
        // status loop of 50000 status reads (about five port operations each).
        base.budgetMargin = 300'000;
        bench::SweepConfig lost = base;  // a port that stops answering, or one byte lost
        lost.actions = {bench::FaultAction::StopAnswering, bench::FaultAction::Drop};
        bench::SweepConfig wrongBit = base;  // IBF or OBF misread at the status port
        wrongBit.classes = {bench::OpClass::PortRead};
        wrongBit.actions = {bench::FaultAction::Corrupt};
        wrongBit.first = wrongBit.last = 0x66;
        bench::SweepConfig wrongBusy = wrongBit;  // the eflash's busy bit misread at the data port
        wrongBusy.first = wrongBusy.last = 0x62;
        if (!busyBit) return std::vector<bench::SweepConfig>{lost, wrongBit};
        return std::vector<bench::SweepConfig>{lost, wrongBit, wrongBusy};
    }();
    for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x02}}) {
        for (auto config : configs) {
            if (config.actions[0] == bench::FaultAction::Corrupt) config.mask = mask;
            if (config.actions[0] != bench::FaultAction::Corrupt && mask != 0x01) continue;
            bench::SweepReport report = bench::RunFaultSweep(flow, config);
            EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
            EXPECT_TRUE(report.failures.empty()) << report.Summary();
            EXPECT_GT(report.runs, 0u);
        }
    }
}

TEST(GorviFaultSweep, ResetRunAtEveryStep) {
    Sweep(Flow({}, {"/r"}, [](bench::Board&, const bench::RunResult&) { return true; }), 0);
}

TEST(GorviFaultSweep, UpdateAtSampledSteps) {
    const Bytes image = gorvi_test::TestImage(2048);
    const std::string file = TempPath("update.bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(2048));
    Sweep(Flow({}, {"/u", file},
               [image](bench::Board& board, const bench::RunResult&) {
                   const auto& flash = EcOf(board).Eflash().Contents();
                   return std::equal(image.begin(), image.end(), flash.begin());
               }),
          12);
    std::filesystem::remove(file);
}

TEST(GorviFaultSweep, EraseAtSampledSteps) {
    Sweep(Flow(gorvi_test::TestImage(k128K), {"/er_eflash"},
               [](bench::Board& board, const bench::RunResult&) {
                   return EcOf(board).Eflash().Contents() == Bytes(k128K, 0xFF);
               }),
          2);
}

TEST(GorviFaultSweep, DownloadAtSampledSteps) {
    const std::string file = TempPath("download.bin");
    Sweep(Flow(gorvi_test::TestImage(k128K, 3), {"/d", file},
               [file](bench::Board& board, const bench::RunResult&) {
                   std::ifstream in(file, std::ios::binary);
                   Bytes saved{std::istreambuf_iterator<char>(in), {}};
                   return saved == EcOf(board).Eflash().Contents();
               }),
          2, false);
    std::filesystem::remove(file);
}

}  // namespace
