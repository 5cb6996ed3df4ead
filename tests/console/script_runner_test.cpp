// Register scripts: how lines read (tokens, comments, numbers, limits, the default time-out,
// echo's text, the case of command words), what the commands do on a bench board and on the fake
// chip (EC bytes, host ports, waits and their messages), where a script stops, and a script run
// under a fault at every step.
#include "console/script_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/output_capture.h"
#include "bench/harness/program_run.h"
#include "console/kavrin_access.h"
#include "console/kavrin_main.h"
#include "console/script_file.h"
#include "tests/console/memory_chip.h"
#include "tests/console/saved_pages.h"
#include "tests/support/temp_path.h"

namespace {

using console_test::MemoryChip;
using console_test::WriteWholeFile;

std::string TempPath(const std::string& name) {
    return test::TempPath("script", name);
}

// A script file that lives as long as the test needs it.
class ScriptText {
  public:
    ScriptText(const std::string& name, const std::string& text) : path_(TempPath(name)) {
        WriteWholeFile(path_, text);
    }
    ~ScriptText() { std::filesystem::remove(path_); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

constexpr ScriptOp R = ScriptOp::Read;
constexpr ScriptOp W = ScriptOp::Write;
constexpr ScriptOp And = ScriptOp::And;
constexpr ScriptOp Or = ScriptOp::Or;
constexpr ScriptOp Wait = ScriptOp::Wait;
constexpr ScriptOp Delay = ScriptOp::Delay;
constexpr ScriptOp Echo = ScriptOp::Echo;

// Lines with tokens longer than the 127 characters that count: a value of 125 zeros and 5a, one
// of 126 zeros and 5a (its 127th character is the 5), an echo of 130 characters, and a command
// word of 131 characters that begins with w.
const std::string kValue127 = "w ff00 " + std::string(125, '0') + "5a";
const std::string kValue128 = "w ff00 " + std::string(126, '0') + "5a";
const std::string kEchoText127 = std::string(120, 'e') + "1234567";
const std::string kEchoLine = "echo " + kEchoText127 + "890\n";
const std::string kWordLine = "w" + std::string(130, 'w') + " ff00 5a";
const char* const kLongValue127 = kValue127.c_str();
const char* const kLongValue128 = kValue128.c_str();
const char* const kLongEcho = kEchoLine.c_str();
const char* const kEcho127 = kEchoText127.c_str();
const char* const kLongWord = kWordLine.c_str();

TEST(ScriptLine, Commands) {
    struct Case {
        const char* line;
        ScriptOp op;
        bool port;
        int width;
        uint32_t addr;
        uint32_t mask;
        uint32_t value;
        uint32_t ms;
        const char* text;
    };
    const Case cases[] = {
        {"w ff00 5a", W, false, 1, 0xFF00, 0, 0x5A, 0, ""},
        {"w ff00 5a ; write the page register\n", W, false, 1, 0xFF00, 0, 0x5A, 0, ""},
        {"w ff00 5a# no space before the comment\r\n", W, false, 1, 0xFF00, 0, 0x5A, 0, ""},
        {"  \tw\tff00  5a  \n", W, false, 1, 0xFF00, 0, 0x5A, 0, ""},
        {"W 0xFF00 0x5A", W, false, 1, 0xFF00, 0, 0x5A, 0, ""},
        {"r 0", R, false, 1, 0, 0, 0, 0, ""},
        {"r ffff", R, false, 1, 0xFFFF, 0, 0, 0, ""},
        {"r ff00;comment", R, false, 1, 0xFF00, 0, 0, 0, ""},
        {"AND 1000 f0", And, false, 1, 0x1000, 0, 0xF0, 0, ""},
        {"Or 1000 0f", Or, false, 1, 0x1000, 0, 0x0F, 0, ""},
        // The time-out defaults to 3000 ms when it is left out.
        {"wait ff00 01 01", Wait, false, 1, 0xFF00, 0x01, 0x01, 3000, ""},
        {"Wait ff00 01 01 ; comment", Wait, false, 1, 0xFF00, 0x01, 0x01, 3000, ""},
        {"wait ff00 01 01 0", Wait, false, 1, 0xFF00, 0x01, 0x01, 0, ""},
        {"wait ff00 ff 00 2147483647", Wait, false, 1, 0xFF00, 0xFF, 0, 0x7FFFFFFF, ""},
        {"i 80", R, true, 1, 0x80, 0, 0, 0, ""},
        {"iw 0x62", R, true, 2, 0x62, 0, 0, 0, ""},
        {"ID ffff", R, true, 4, 0xFFFF, 0, 0, 0, ""},
        {"o 80 ff", W, true, 1, 0x80, 0, 0xFF, 0, ""},
        {"ow 80 ffff", W, true, 2, 0x80, 0, 0xFFFF, 0, ""},
        {"od 80 12345678", W, true, 4, 0x80, 0, 0x12345678, 0, ""},
        {"andp 80 0f", And, true, 1, 0x80, 0, 0x0F, 0, ""},
        {"andpw 80 ff0f", And, true, 2, 0x80, 0, 0xFF0F, 0, ""},
        {"andpd 80 ffffffff", And, true, 4, 0x80, 0, 0xFFFFFFFF, 0, ""},
        {"orp 80 01", Or, true, 1, 0x80, 0, 0x01, 0, ""},
        {"orpw 80 0100", Or, true, 2, 0x80, 0, 0x0100, 0, ""},
        {"orpd 80 80000000", Or, true, 4, 0x80, 0, 0x80000000, 0, ""},
        {"waitp 64 02 00", Wait, true, 1, 0x64, 0x02, 0, 3000, ""},
        {"waitpw 64 ffff 1234 10", Wait, true, 2, 0x64, 0xFFFF, 0x1234, 10, ""},
        {"WAITPD 64 ffffffff 12345678 1", Wait, true, 4, 0x64, 0xFFFFFFFF, 0x12345678, 1, ""},
        {"delay 250", Delay, false, 1, 0, 0, 0, 250, ""},
        {"delay", Delay, false, 1, 0, 0, 0, 3000, ""},
        // Echo prints the rest of the line, less the one space or tab after the word.
        {"echo", Echo, false, 1, 0, 0, 0, 0, ""},
        {"echo\n", Echo, false, 1, 0, 0, 0, 0, ""},
        {"echo   hi\n", Echo, false, 1, 0, 0, 0, 0, "  hi"},
        {"echo\thi", Echo, false, 1, 0, 0, 0, 0, "hi"},
        {"ECHO hello, world ; not printed", Echo, false, 1, 0, 0, 0, 0, "hello, world "},
        {"echo a#b", Echo, false, 1, 0, 0, 0, 0, "a"},
        {"echo 0x12 w ff00 5a\r\n", Echo, false, 1, 0, 0, 0, 0, "0x12 w ff00 5a"},
        {"echo;", Echo, false, 1, 0, 0, 0, 0, ""},
        // A time that is not a decimal number counts as missing.
        {"wait ff00 01 01 1O0", Wait, false, 1, 0xFF00, 0x01, 0x01, 3000, ""},
        {"wait ff00 01 01 0x10", Wait, false, 1, 0xFF00, 0x01, 0x01, 3000, ""},
        {"wait ff00 01 01 xyz 500", Wait, false, 1, 0xFF00, 0x01, 0x01, 3000, ""},
        {"waitp 64 02 00 -5", Wait, true, 1, 0x64, 0x02, 0, 3000, ""},
        {"delay 1s", Delay, false, 1, 0, 0, 0, 3000, ""},
        {"delay +5", Delay, false, 1, 0, 0, 0, 3000, ""},
        // Tokens after the last argument are ignored.
        {"w ff00 5a 77", W, false, 1, 0xFF00, 0, 0x5A, 0, ""},
        {"w ff00 5a w ff01 5b", W, false, 1, 0xFF00, 0, 0x5A, 0, ""},
        {"r ff00 // not a comment", R, false, 1, 0xFF00, 0, 0, 0, ""},
        {"wait ff00 01 01 100 5", Wait, false, 1, 0xFF00, 0x01, 0x01, 100, ""},
        {"od 80 12345678 9abcdef0 0", W, true, 4, 0x80, 0, 0x12345678, 0, ""},
        // A token and echo's text keep their first 127 characters.
        {kLongValue127, W, false, 1, 0xFF00, 0, 0x5A, 0, ""},
        {kLongValue128, W, false, 1, 0xFF00, 0, 0x05, 0, ""},
        {kLongEcho, Echo, false, 1, 0, 0, 0, 0, kEcho127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptCommand command;
        ASSERT_EQ(ParseScriptLine(c.line, &command), ScriptLine::Command);
        EXPECT_EQ(command.op, c.op);
        EXPECT_EQ(command.port, c.port);
        EXPECT_EQ(command.width, c.width);
        EXPECT_EQ(command.addr, c.addr);
        EXPECT_EQ(command.mask, c.mask);
        EXPECT_EQ(command.value, c.value);
        EXPECT_EQ(command.ms, c.ms);
        EXPECT_EQ(command.text, c.text);
    }
}

TEST(ScriptLine, EmptyAndBadLines) {
    struct Case {
        const char* line;
        ScriptLine kind;
    };
    const Case cases[] = {
        {"", ScriptLine::Empty},
        {"\n", ScriptLine::Empty},
        {"\r\n", ScriptLine::Empty},
        {" \t \n", ScriptLine::Empty},
        {"; w ff00 5a\n", ScriptLine::Empty},
        {"   # a comment\n", ScriptLine::Empty},
        {"x 1", ScriptLine::Bad},
        {"write ff00 5a", ScriptLine::Bad},
        {"ww ff00 5a", ScriptLine::Bad},
        {"w", ScriptLine::Bad},
        {"w ff00", ScriptLine::Bad},
        {"w ff00 100", ScriptLine::Bad},
        {"w ff00 ; 5a", ScriptLine::Bad},
        {"w 10000 5a", ScriptLine::Bad},
        {"w ff00 5g", ScriptLine::Bad},
        {"w ff00 -1", ScriptLine::Bad},
        {"w ff00 +5", ScriptLine::Bad},
        {"w ff00 0x", ScriptLine::Bad},
        {"w 0xx1 5", ScriptLine::Bad},
        {"r 10000", ScriptLine::Bad},
        {"r", ScriptLine::Bad},
        {"i 10000", ScriptLine::Bad},
        {"o 80 100", ScriptLine::Bad},
        {"ow 80 10000", ScriptLine::Bad},
        {"od 80 100000000", ScriptLine::Bad},
        {"and ff00 1ff", ScriptLine::Bad},
        {"andp 80 100", ScriptLine::Bad},
        {"orpw 80 10000", ScriptLine::Bad},
        {"wait ff00 01", ScriptLine::Bad},
        {"wait ff00 100 01", ScriptLine::Bad},
        {"wait ff00 01 100", ScriptLine::Bad},
        {"waitp 64 100 00", ScriptLine::Bad},
        {"waitpw 64 ffff 10000", ScriptLine::Bad},
        // A time too large for the time-out line is out of range.
        {"wait ff00 01 01 2147483648", ScriptLine::Bad},
        {"delay 99999999999", ScriptLine::Bad},
        // An argument that is not a number is missing, also when more tokens follow.
        {"w ff00 5g 5a", ScriptLine::Bad},
        {kLongWord, ScriptLine::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptCommand command;
        EXPECT_EQ(ParseScriptLine(c.line, &command), c.kind);
    }
}

// A line longer than 255 characters is read in pieces, each a line of its own.
TEST(ScriptFile, LongLinesAreReadInPieces) {
    const std::string tail = "w ff00 5a\n";
    const std::string first = "; " + std::string(ScriptFile::kPieceLength - 2, 'x');
    ScriptText script("pieces.txt", first + tail + "r ff00");
    ScriptFile file;
    ASSERT_TRUE(file.Open(script.Path().c_str()));
    std::vector<std::string> lines;
    for (std::string line; file.ReadLine(&line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{first, tail, "r ff00"}));

    ScriptFile again;
    ASSERT_TRUE(again.Open(script.Path().c_str()));
    ScriptCommand command;
    std::string errText;
    ASSERT_EQ(ReadScriptLine(again, &command, &errText), 1);
    EXPECT_EQ(command.op, ScriptOp::Write);
    ASSERT_EQ(ReadScriptLine(again, &command, &errText), 1);
    EXPECT_EQ(command.op, ScriptOp::Read);
    EXPECT_EQ(ReadScriptLine(again, &command, &errText), 0);
    EXPECT_EQ(errText, "");
}

// ---- On a bench board ---------------------------------------------------------------------------

std::unique_ptr<bench::Board> Board4F85() {
    auto board = std::make_unique<bench::Board>();
    board->AddIndexedEc(0x4F85);
    return board;
}

bench::RunResult RunScriptOn(bench::Board& board, const std::string& path,
                             std::vector<std::string> connection = {"/idx", "ff2c"}) {
    std::vector<std::string> args{"kavrin"};
    args.insert(args.end(), connection.begin(), connection.end());
    args.insert(args.end(), {"/sh", path});
    return bench::RunProgram(board, KavrinMain, args);
}

TEST(ScriptRunner, ScriptsOnTheBench) {
    struct Case {
        const char* name;
        const char* script;
        int status;
        std::string output;
        uint8_t ff10;  // the byte at 0xFF10 afterwards
    };
    const Case cases[] = {
        {"only comments and blank lines", "; one\n\n   # two\n\t\n", 0, "", 0x00},
        {"write with a comment", "w ff10 5a ; the comment\nr ff10\n", 0, "5A\n", 0x5A},
        {"read-modify-write", "w ff10 f0\nand ff10 3c\nor ff10 01\nr 0xFF10\n", 0, "31\n", 0x31},
        {"command words in any case", "W ff10 12\nECHO done\nR ff10\n", 0, "done\n12\n", 0x12},
        {"notes after the arguments", "w ff10 5a the mode byte\nr ff10 again\n", 0, "5A\n", 0x5A},
        {"echo spacing", "echo\necho   hi\necho\tx ; y\n", 0, "\n  hi\nx \n", 0x00},
        {"a wait that sees its value", "w ff10 5a\nwait ff10 f0 50 100\necho ok\n", 0, "ok\n",
         0x5A},
        // A bad line stops the script before anything of it runs; its raw line is shown, with
        // its own line feed and then one more.
        {"a value above 0xFF", "w ff10 5a\nw ff00 100\nw ff10 6b\n", 1, "Bad line: w ff00 100\n\n",
         0x5A},
        {"an unknown word", "x 1\n", 1, "Bad line: x 1\n\n", 0x00},
        {"a missing value on the last line", "w ff10 1\nw ff00", 1, "Bad line: w ff00\n", 0x01},
        {"a time-out of 0 gives up at once", "wait ff10 01 01 0\necho not reached\n", 1,
         "Wait reg/SRAM FF10 bitMask 01 to be 01 timeout 0 millisecond!\n", 0x00},
        {"a wait that times out stops the script", "wait ff10 ff 5a 120\nw ff10 1\n", 1,
         "Wait reg/SRAM FF10 bitMask FF to be 5A timeout 120 millisecond!\n", 0x00},
        // A port wait that times out says so, and the script goes on (port 0x80 reads 0xFF).
        {"a port wait that times out", "waitp 80 01 00 100\nw ff10 7\n", 0,
         "Wait port 0080 portMask 01 to be 00 timeout 100 millisecond!\n", 0x07},
        {"a word port wait", "waitpw 80 ffff 0 50\n", 0,
         "Wait port 0080 portMask FFFF to be 0000 timeout 50 millisecond!\n", 0x00},
        {"a double-word port wait", "waitpd 80 ffffffff 12345678 50\n", 0,
         "Wait port 0080 portMask FFFFFFFF to be 12345678 timeout 50 millisecond!\n", 0x00},
        {"a port wait that sees its value", "waitp 80 0f 0f\necho ok\n", 0, "ok\n", 0x00},
        {"port reads", "i 80\niw 80\nid 80\n", 0, "FF\nFFFF\nFFFFFFFF\n", 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto board = Board4F85();
        ScriptText script("bench.txt", c.script);
        bench::RunResult result = RunScriptOn(*board, script.Path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(board->Ec().Peek(0xFF10), c.ff10);
    }
}

TEST(ScriptRunner, ScriptsThatCannotBeRead) {
    const std::string folder = TempPath("folder");
    std::filesystem::create_directory(folder);
    for (const std::string& path : {TempPath("missing.txt"), folder}) {
        SCOPED_TRACE(path);
        auto board = Board4F85();
        bench::RunResult result = RunScriptOn(*board, path);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "Invalid script file: " + path + "\n");
    }
    std::filesystem::remove(folder);
}

// What a script's commands cost beyond the open: data-port reads and virtual milliseconds.
struct ScriptCost {
    uint64_t dataReads = 0;
    uint64_t ms = 0;
};

ScriptCost CostOf(const std::string& text) {
    auto board = Board4F85();
    ScriptText script("cost.txt", text);
    uint64_t dataReads = 0;
    board->Bus().SetTrace([&](const bench::PortEvent& event) {
        if (!event.write && event.port == 0xFF2F) ++dataReads;
    });
    RunScriptOn(*board, script.Path());
    return {dataReads, board->Clock().NowUs() / 1000};
}

// A wait without a time-out polls for 3000 ms, sleeping at most 50 ms between polls, and one of
// 0 ms does not poll at all; a delay sleeps as long as it says, 3000 ms when it does not say.
TEST(ScriptRunner, WaitsAndDelaysTakeTheirTime) {
    struct Case {
        const char* script;
        uint64_t ms;
        uint64_t polls;
    };
    const Case cases[] = {
        {"wait ff10 01 01\n", 3000, 60},   {"wait ff10 01 01 xyz\n", 3000, 60},
        {"wait ff10 01 01 120\n", 120, 3},  // 50, 50, then the 20 ms left
        {"wait ff10 01 01 1\n", 1, 1},     {"wait ff10 01 01 0\n", 0, 0},
        {"delay 1234\n", 1234, 0},         {"delay\n", 3000, 0},
    };
    const ScriptCost open = CostOf("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptCost cost = CostOf(c.script);
        EXPECT_EQ(cost.dataReads - open.dataReads, c.polls);
        EXPECT_EQ(cost.ms - open.ms, c.ms);
    }
}

// Port commands move the widths they name; the read-modify-write commands read first.
TEST(ScriptRunner, PortTraffic) {
    auto board = Board4F85();
    ScriptText script("ports.txt",
                      "o 80 12\now 80 1234\nod 80 12345678\nandp 80 0f\norpw 80 0100\n"
                      "andpd 80 0000ffff\n");
    std::vector<bench::PortEvent> port80;
    board->Bus().SetTrace([&](const bench::PortEvent& event) {
        if (event.port != 0x80) return;
        port80.push_back(event);
        port80.back().timeUs = 0;
    });
    bench::RunResult result = RunScriptOn(*board, script.Path());
    EXPECT_EQ(result.status, 0);
    const std::vector<bench::PortEvent> expected{
        {true, 1, 0x80, 0x12},   {true, 2, 0x80, 0x1234},      {true, 4, 0x80, 0x12345678},
        {false, 1, 0x80, 0xFF},  {true, 1, 0x80, 0x0F},        {false, 2, 0x80, 0xFFFF},
        {true, 2, 0x80, 0xFFFF}, {false, 4, 0x80, 0xFFFFFFFF}, {true, 4, 0x80, 0x0000FFFF},
    };
    EXPECT_EQ(port80, expected);
}

// The fake chip has no firmware to wait for: an EC wait succeeds at once, without a read, even
// with a time-out of 0; port waits are not special there.
TEST(ScriptRunner, WaitsOnTheFakeChip) {
    bench::Board board;
    ScriptText script("fake.txt",
                      "wait ff10 01 01\nwait ff10 ff 5a 0\nwaitp 80 01 00 100\necho end\n");
    bench::RunResult result = RunScriptOn(board, script.Path(), {"/fake", "4f85"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "Wait port 0080 portMask 01 to be 00 timeout 100 millisecond!\nend\n");
    EXPECT_EQ(board.Clock().NowUs() / 1000, 100u);
}

// The first EC access that fails stops the script after the transport's own message; the runner
// adds none. Port commands and echoes before it have run.
TEST(ScriptRunner, StopsAtTheFirstFailingEcAccess) {
    struct Case {
        const char* script;
        int status;
        std::string output;
        int writes;  // write calls that reached the transport
    };
    const Case cases[] = {
        {"echo a\nr 2000\necho b\n", 0, "a\n", 0},
        {"w 1000 1\nw 2000 1\nw 1000 2\n", 0, "", 2},
        {"and 2000 1\nw 1000 3\n", 0, "", 0},
        {"or 2000 1\nw 1000 3\n", 0, "", 0},
        {"wait 2000 01 01 100\necho b\n", 0, "", 0},
        {"o 80 1\nr 1000\nwait 1000 ff 00 100\necho b\n", 1, "00\nb\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        MemoryChip chip(0x4F85, 0xA1);
        chip.FailAccesses(0x2000, 0x2000);
        ScriptText script("failing.txt", c.script);
        ResetEcAccessState(kKavrinAccess);
        bench::Board board;  // the ports of the port commands
        board.Install();
        bench::OutputCapture out;
        EXPECT_EQ(RunScript(chip.Conn(), script.Path().c_str()), c.status);
        EXPECT_EQ(out.Text(), c.output);
        EXPECT_EQ(chip.WriteCalls(), c.writes);
    }
}

// ---- Under faults ------------------------------------------------------------------------------

// Every change the script makes is followed by a wait for its result, so that a lost or garbled
// write, or a garbled read in a read-modify-write, cannot go unseen: the wait then times out and
// stops the script. (A read's printed byte is the one thing the index window cannot vouch for:
// the sweep keeps `r` out of it.)
constexpr const char* kCheckedScript =
    "w ff10 5a\n"
    "wait ff10 ff 5a 200\n"
    "or ff10 01\n"
    "wait ff10 ff 5b 200\n"
    "and ff10 0f\n"
    "wait ff10 ff 0b 200\n"
    "echo done\n";

bench::SweepReport SweepScript(const std::string& path, uint8_t last, uint64_t maxSteps) {
    bench::SweepFlow flow;
    flow.makeBoard = Board4F85;
    flow.run = [path](bench::Board& board) { return RunScriptOn(board, path); };
    auto ranWhole = [last](bench::Board& board, const bench::RunResult& result) {
        return board.Ec().Peek(0xFF10) == last && result.output == "done\n";
    };
    flow.invariants = {bench::NoHang(), bench::SuccessOnlyIf("the script ran whole", ranWhole),
                       bench::FailureSaysWhy("done")};
    bench::SweepConfig config;
    config.classes = {bench::OpClass::PortRead, bench::OpClass::PortWrite};
    config.actions = {bench::FaultAction::Corrupt, bench::FaultAction::Drop,
                      bench::FaultAction::StopAnswering};
    config.maxSteps = maxSteps;
    return bench::RunFaultSweep(flow, config);
}

TEST(ScriptRunnerFaultSweep, ACheckedScriptAtEveryStep) {
    ScriptText script("sweep.txt", kCheckedScript);
    bench::SweepReport report = SweepScript(script.Path(), 0x0B, 0);
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GT(report.runs, 150u);
}

// The same kind of script, 128 checked changes long, at sampled steps.
TEST(ScriptRunnerFaultSweep, ALongCheckedScriptAtSampledSteps) {
    std::string text;
    char line[64];
    for (unsigned value = 0; value < 64; ++value) {
        std::snprintf(line, sizeof line, "w ff10 %02x\nwait ff10 ff %02x 200\n", value, value);
        text += line;
        std::snprintf(line, sizeof line, "or ff10 80\nwait ff10 ff %02x 200\n", value | 0x80);
        text += line;
    }
    ScriptText script("long_sweep.txt", text + "echo done\n");
    bench::SweepReport report = SweepScript(script.Path(), 0xBF, 40);
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GT(report.runs, 200u);
}

}  // namespace
