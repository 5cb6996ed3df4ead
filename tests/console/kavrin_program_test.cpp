// kavrin run in-process against simulated boards: parse failures, start-up order, exit status
// and the open under a fault at every port operation.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/harness/board.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/output_capture.h"
#include "bench/harness/program_run.h"
#include "console/kavrin_main.h"
#include "ecaccess/ec_connection.h"
#include "hostio/kavrin_access.h"

namespace {

using Args = std::vector<std::string>;

std::unique_ptr<bench::Board> Board4F85() {
    auto board = std::make_unique<bench::Board>();
    board->AddIndexedEc(0x4F85);
    return board;
}

bench::RunResult RunKavrin(bench::Board& board, Args args) {
    args.insert(args.begin(), "kavrin");
    return bench::RunProgram(board, KavrinMain, args);
}

std::string IdLine(const bench::EcChip& chip) {
    char line[64];
    std::snprintf(line, sizeof line, "EC chip ID %04X, revision %02X.\n", chip.ChipId(),
                  chip.Revision());
    return line;
}

// Both pool slots are free again: whatever the run opened it closed.
void ExpectPoolEmpty() {
    ConnConfig config{};
    config.fakeChipId = 0x4F85;
    EcConnection* first = OpenConnection(_CONN_FAKE, config);
    EcConnection* second = OpenConnection(_CONN_FAKE, config);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    ResetEcAccessState(kKavrinAccess);
}

TEST(KavrinProgram, ParseFailuresOpenNothing) {
    struct Case {
        Args args;
        const char* message;
    };
    const Case cases[] = {
        {{"/sh"}, "Please specify script file.\n"},
        {{"/sh", "/old", "/idx", "ff2c"}, "Please specify script file.\n"},
        {{"/sh", "/idx", "0"}, "Please specify script file.\n"},
        {{"/s", "/old"}, "Please specify file name.\n"},
        {{"/idx", "0"}, "Invalid index I/O base.\n"},
        {{"/idx", "ffff"}, "Invalid index I/O base.\n"},
        {{"/idx", "fffd"}, "Invalid index I/O base.\n"},  // the window would wrap to port 0
        {{"/idx", "fffe"}, "Invalid index I/O base.\n"},
        {{"/idx"}, "Invalid index I/O base.\n"},
        {{"/idx", "ff2g"}, "Invalid index I/O base.\n"},
        {{"/fake", "0", "/idx", "0"}, "Invalid index I/O base.\n"},
        {{"/vuxi2c"}, "Please specify valid i2c_adr for /vuxi2c.\n"},
        {{"/vuxi2c", "100"}, "Please specify valid i2c_adr for /vuxi2c.\n"},
        {{"/smbd", "-1"}, "Please specify valid slave_adr for /smbd.\n"},
        {{"/fake", "0"}, "Invalid chip ID 0x0.\n"},
        {{"/fake", "10000"}, "Invalid chip ID 0x10000.\n"},
        // Shown as the Windows program's 32-bit long holds it.
        {{"/fake", "-1"}, "Invalid chip ID 0xFFFFFFFF.\n"},
        {{"/fake", "-10000"}, "Invalid chip ID 0xFFFF0000.\n"},
        {{"/fake", "100000000"}, "Invalid chip ID 0x7FFFFFFF.\n"},
        {{"/fake", "-100000000"}, "Invalid chip ID 0x80000000.\n"},
        {{"/idx", "ff2c", "/olb"}, "Unknown option /olb.\n"},
        {{"/sh", "/a.txt", "/fake"}, "Unknown option /a.txt.\n"},
        {{"/old"}, "Bus connection not specified.\n"},
        {{"-idx", "ff2c"}, "Bus connection not specified.\n"},
        {{"/ecsmb", "0", "c0"}, "Bus connection not specified.\n"},
        {{"/idx", "ff2c", "/fake"}, "Too many bus connection types are specified.\n"},
        {{"/vuxspi", "/spb"}, "Too many bus connection types are specified.\n"},
        {{"/idx", "ff2c", "/ecsmb", "4", "c0"}, "Please specify valid bus_no(0~3) for /ecsmb.\n"},
        {{"/idx", "ff2c", "/ecsmb"}, "Please specify valid bus_no(0~3) for /ecsmb.\n"},
        {{"/idx", "ff2c", "/ecsmb", "0"}, "Please specify valid slave_adr for /ecsmb.\n"},
        {{"/idx", "ff2c", "/ecsmb1", "0x1", "c0"},
         "Please specify valid bus_no(0~3) for /ecsmb1.\n"},
        {{"/idx", "ff2c", "/ecsmb1", "1", "1c0"}, "Please specify valid slave_adr for /ecsmb1.\n"},
        {{"/idx", "ff2c", "/ecsmb4", "-1", "c0"},
         "Please specify valid bus_no(0~3) for /ecsmb4.\n"},
        {{"/idx", "ff2c", "/ecsmb4", "2", "zz"}, "Please specify valid slave_adr for /ecsmb4.\n"},
        {{"/idx", "ff2c", "/ecsmb", "0", "c0", "/bmc"},
         "Only one of /ecsmb, /ecsmb1, /ecsmb4 and /bmc can be given.\n"},
        {{"/idx", "ff2c", "/ecsmb", "0", "c0", "/ECSMB4", "0", "c0"},
         "Only one of /ecsmb, /ecsmb1, /ecsmb4 and /bmc can be given.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto board = Board4F85();
        bench::RunResult result = RunKavrin(*board, c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.message);
        EXPECT_EQ(board->Bus().Counters().Total(), 0u);
    }
}

TEST(KavrinProgram, IndexIoOpensShowsTheChipAndCloses) {
    auto board = Board4F85();
    bench::RunResult result = RunKavrin(*board, {"/idx", "ff2c"});
    EXPECT_EQ(result.status, 1);  // the console always ends with status 1
    EXPECT_EQ(result.output, IdLine(board->Ec()));
    EXPECT_EQ(board->Ec().Peek(0xFF00), board->Ec().Revision());
    ExpectPoolEmpty();
}

TEST(KavrinProgram, StartUpOutcomes) {
    struct Case {
        const char* name;
        bool plain;
        Args args;
        std::string output;
    };
    const std::string invalidType =
        "Invalid connType. Be sure you've defined desired _CONN_XXX !\n";
    const Case cases[] = {
        {"plain memory", true, {"/idx", "ff2c"}, "Bad index I/O base for EC.\n"},
        {"wrong base", false, {"/idx", "2e"}, "Bad index I/O base for EC.\n"},
        {"transport not built", false, {"/vuxspi"}, invalidType},
        // The inner connection opens, the tunnel does not, and the inner one is closed again.
        {"tunnel not built", false, {"/idx", "ff2c", "/ecsmb", "0", "c0"}, invalidType},
        {"fake chip", false, {"/fake", "4f85"}, "EC chip ID 4F85, revision C0.\n"},
        {"fake 7B5x", false, {"/fake", "7b52"}, "EC chip ID 7B50, revision 10.\n"},
        // A failed script ends the run: no save, no console.
        {"script then save",
         false,
         {"/idx", "ff2c", "/sh", "a.txt", "/s", "b.txt"},
         "Script files are not available in this build (a.txt).\n"},
        {"save",
         false,
         {"/fake", "/s", "b.txt"},
         "Saving pages is not available in this build (b.txt).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Board board;
        if (c.plain) board.AddPlainWindow();
        if (!c.plain) board.AddIndexedEc(0x4F85);
        bench::RunResult result = RunKavrin(board, c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.output);
        ExpectPoolEmpty();
    }
}

TEST(KavrinProgram, RunsOnTheBenchModeBoard) {
    std::vector<std::string> args{"kavrin", "/idx", "ff2c"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    bench::OutputCapture out;
    int status = bench::RunInBenchMode({.board = "4f85"}, KavrinMain, static_cast<int>(argv.size()),
                                       argv.data());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.Text().rfind("EC chip ID 4F85, revision ", 0), 0u) << out.Text();
    ExpectPoolEmpty();
}

// A fault at any port operation of the open may make it fail, but never crash, hang, pass a
// wrong chip for the right one, or fail without saying why. An EC that stops answering once the
// window has proved itself reads as all ones, the ID a chip without the common ID registers has
// (a 7C7x, whose registers kavrin does not look for): that is what the console then shows.
TEST(KavrinProgram, OpenSurvivesAFaultAtEveryPortOperation) {
    bench::SweepFlow flow;
    flow.makeBoard = Board4F85;
    flow.run = [](bench::Board& board) { return RunKavrin(board, {"/idx", "ff2c"}); };
    bench::Invariant rightChipOrMessage{
        "the right chip, or a failure with a message",
        [](bench::Board& board, const bench::RunResult& result,
           const std::optional<bench::Fault>& fault, std::string& why) {
            if (result.output == IdLine(board.Ec())) return true;
            bool silenced = fault && fault->action == bench::FaultAction::StopAnswering;
            if (silenced && result.output == "EC chip ID FFFF, revision FF.\n") return true;
            why = "status " + std::to_string(result.status) + ", output: " + result.output;
            bool named = result.output.find("EC chip ID") != std::string::npos;
            return !named && result.status == 1 && !result.output.empty();
        }};
    flow.invariants = {bench::NoHang(), rightChipOrMessage};
    bench::SweepConfig config;
    config.classes = {bench::OpClass::PortRead, bench::OpClass::PortWrite};
    config.actions = {bench::FaultAction::Corrupt, bench::FaultAction::Drop,
                      bench::FaultAction::StopAnswering};
    bench::SweepReport report = bench::RunFaultSweep(flow, config);
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GT(report.runs, 100u);
}

}  // namespace
