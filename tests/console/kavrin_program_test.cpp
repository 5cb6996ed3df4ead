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
#include "bench/harness/vux_adapter_board.h"
#include "bench/models/screen_model.h"
#include "console/kavrin_access.h"
#include "console/kavrin_main.h"
#include "ecaccess/ec_connection.h"

namespace {

using Args = std::vector<std::string>;

std::unique_ptr<bench::Board> Board4F85() {
    auto board = std::make_unique<bench::Board>();
    board->AddIndexedEc(0x4F85);
    return board;
}

// A run of kavrin on a screen with "q" typed, so that the interactive console, once entered,
// shows its first page and ends.
struct KavrinRun {
    bench::RunResult result;
    bool console = false;    // the console was entered
    std::string title;       // the first page's title
    std::string firstLabel;  // and the label of its first row
};

KavrinRun RunKavrin(bench::Board& board, Args args) {
    args.insert(args.begin(), "kavrin");
    bench::ScreenModel screen;
    screen.PushKey('q');
    screen.PushKey('\r');
    KavrinRun run;
    run.result = bench::RunProgram(board, KavrinMain, args, {.screen = &screen});
    run.console = run.result.output.find("Enter 'h' for help\n") != std::string::npos;
    run.title = screen.Row(0);
    run.firstLabel = screen.Row(2).substr(0, 4);
    return run;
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
        {{"/vuxspi", "/spb", "0"}, "Too many bus connection types are specified.\n"},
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
        bench::RunResult result = RunKavrin(*board, c.args).result;
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.message);
        EXPECT_EQ(board->Bus().Counters().Total(), 0u);
    }
}

// The console shows the page the chip's family starts with: a 4F8x's EC page at 0x1400.
TEST(KavrinProgram, IndexIoOpensShowsTheChipAndCloses) {
    auto board = Board4F85();
    KavrinRun run = RunKavrin(*board, {"/idx", "ff2c"});
    EXPECT_EQ(run.result.status, 1);  // the console always ends with status 1
    EXPECT_TRUE(run.console);
    EXPECT_EQ(run.title, "EC");
    EXPECT_EQ(run.firstLabel, "1400");
    EXPECT_EQ(board->Ec().Peek(0xFF00), board->Ec().Revision());
    ExpectPoolEmpty();
}

// The debug interface through an FTDI adapter on the board: the console shows the chip, and the
// link is closed at the end with the chip left as it was found.
TEST(KavrinProgram, DebugInterfaceOpensShowsTheChipAndCloses) {
    struct Case {
        const char* name;
        uint16_t chipId;
        bench::VuxBus bus;
        Args args;
        const char* title;
        const char* firstLabel;
    };
    const Case cases[] = {
        {"I2C on a 4F85", 0x4F85, bench::VuxBus::I2c, {"/vuxi2c", "c8"}, "EC", "1400"},
        {"I2C on a 7B52", 0x7B52, bench::VuxBus::I2c, {"/vuxi2c", "c8"}, "MISC", "F000"},
        {"SPI on a 7B52", 0x7B52, bench::VuxBus::Spi, {"/vuxspi"}, "MISC", "F000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Board board;
        bench::EcChip& ec = *board.AddIndexedEc(c.chipId);
        bench::AddVuxAdapter(board, ec, {.bus = c.bus});
        KavrinRun run = RunKavrin(board, c.args);
        EXPECT_EQ(run.result.status, 1);
        EXPECT_TRUE(run.console) << run.result.output;
        EXPECT_EQ(run.title, c.title);
        EXPECT_EQ(run.firstLabel, c.firstLabel);
        EXPECT_EQ(board.Problems(), std::vector<std::string>{});
        ExpectPoolEmpty();
    }
}

TEST(KavrinProgram, StartUpOutcomes) {
    struct Case {
        const char* name;
        bool plain;
        Args args;
        std::string output;  // for a run that does not reach the console
        const char* title;   // for one that does: the first page's title and first row label
        const char* firstLabel;
    };
    const Case cases[] = {
        {"plain memory", true, {"/idx", "ff2c"}, "Bad index I/O base for EC.\n", "", ""},
        {"wrong base", false, {"/idx", "2e"}, "Bad index I/O base for EC.\n", "", ""},
        {"no FTDI board for SPI", false, {"/vuxspi"}, "ERROR: No FTDI board found\n", "", ""},
        {"no FTDI board for I2C", false, {"/vuxi2c", "c8"}, "ERROR: No FTDI board found\n", "", ""},
        // The inner connection opens, the tunnel finds no second EC, and the inner one is closed
        // again.
        {"tunnel to nobody",
         false,
         {"/idx", "ff2c", "/ecsmb", "0", "c0"},
         "SMB status error: Addr no ack\nF900 = 08\nF901 = 90\nF902 = C0\nF903 = 00\nF924 = 02\n"
         "FF13 = 08\nFF10 = 00\nFailed to read chip ID.\n",
         "",
         ""},
        {"no host SMBus adapter",
         false,
         {"/spb", "0"},
         "/dev/i2c-0: no such adapter; load the i2c-dev module (modprobe i2c-dev) and check the "
         "bus number (i2cdetect -l lists them)\n",
         "",
         ""},
        {"fake chip", false, {"/fake", "4f85"}, "", "EC", "1400"},
        {"fake 7B5x", false, {"/fake", "7b52"}, "", "MISC", "F000"},
        // A failed script ends the run: no save, no console.
        {"script then save",
         false,
         {"/idx", "ff2c", "/sh", "no-such-script.txt", "/s", "b.txt"},
         "Invalid script file: no-such-script.txt\n",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Board board;
        if (c.plain) board.AddPlainWindow();
        if (!c.plain) board.AddIndexedEc(0x4F85);
        KavrinRun run = RunKavrin(board, c.args);
        EXPECT_EQ(run.result.status, 1);
        if (c.output.empty()) {
            EXPECT_TRUE(run.console);
            EXPECT_EQ(run.title, c.title);
            EXPECT_EQ(run.firstLabel, c.firstLabel);
        } else {
            EXPECT_EQ(run.result.output, c.output);
        }
        ExpectPoolEmpty();
    }
}

// Bench mode from the environment's settings, with an empty script: nothing of the machine's
// own console is touched.
TEST(KavrinProgram, RunsOnTheBenchModeBoard) {
    const std::string script = ::testing::TempDir() + "kavrin_bench_mode_empty.txt";
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::vector<std::string> args{"kavrin", "/idx", "ff2c", "/sh", script};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    bench::OutputCapture out;
    ::testing::internal::CaptureStderr();
    int status = bench::RunInBenchMode({.board = "4f85"}, KavrinMain, static_cast<int>(argv.size()),
                                       argv.data());
    std::string summary = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << out.Text();
    EXPECT_EQ(summary.rfind("bench: ", 0), 0u) << summary;
    ExpectPoolEmpty();
    std::remove(script.c_str());
}

// A fault at any port operation of the open may make it fail, but never crash, hang, pass a
// wrong chip for the right one, or fail without saying why. An EC that stops answering once the
// window has proved itself reads as all ones, the ID a chip without the common ID registers has
// (a 7C7x, whose registers kavrin does not look for): that is what the console then shows.
TEST(KavrinProgram, OpenSurvivesAFaultAtEveryPortOperation) {
    bench::SweepFlow flow;
    flow.makeBoard = Board4F85;
    // The run shows what the console made of the chip: its first page's title and first row.
    flow.run = [](bench::Board& board) {
        KavrinRun run = RunKavrin(board, {"/idx", "ff2c"});
        bench::RunResult result = run.result;
        if (run.console) result.output = "console: " + run.title + " " + run.firstLabel;
        return result;
    };
    bench::Invariant rightChipOrMessage{
        "the right chip, or a failure with a message",
        [](bench::Board&, const bench::RunResult& result, const std::optional<bench::Fault>& fault,
           std::string& why) {
            if (result.output == "console: EC 1400") return true;
            bool silenced = fault && fault->action == bench::FaultAction::StopAnswering;
            // An EC that reads all ones is a chip of the common family: its EC page at 0xFF00.
            if (silenced && result.output == "console: EC FF00") return true;
            why = "status " + std::to_string(result.status) + ", output: " + result.output;
            bool named = result.output.rfind("console: ", 0) == 0;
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
