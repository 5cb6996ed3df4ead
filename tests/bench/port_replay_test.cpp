// The board answered from a recording: reads get what was recorded, and every operation that
// departs from the recording is a protocol problem, the first named at its line, the rest
// counted; a recording's text is taken line by line, the models' own lines skipped.
#include "bench/models/port_replay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "bench/harness/bench_mode.h"
#include "bench/harness/replay_board.h"
#include "tests/support/temp_path.h"

namespace bench {
namespace {

// Six operations on lines 2 to 7 (line 1 and 4 are what the models add to a trace).
constexpr const char kRecording[] =
    "10 pd-out SOP' 204f Vendor_Defined 307f00ff\n"
    "1 out8 ff2d 10\n"
    "2 in8 ff2f 5a\n"
    "15 smbus 0 write-word c0 cmd 00 2 bytes 12 34 ok\n"
    "5000 in16 0062 1234\n"
    "5001 out32 0cf8 80000000\n"
    "5002 in8 0066 08\n"
    "9000 out8 0080 aa\n";

std::unique_ptr<PortReplay> Replay(plat::VirtualClock& clock) {
    std::vector<RecordedOp> ops;
    std::string error;
    EXPECT_TRUE(ParseRecording(kRecording, ops, error)) << error;
    return std::make_unique<PortReplay>(clock, "run.txt", std::move(ops));
}

// The host's side of the recorded run, with one step changed by `change` (none: as recorded).
using Step = std::function<void(PortBus&)>;
std::vector<Step> RecordedSteps() {
    return {[](PortBus& b) { b.Out8(0xFF2D, 0x10); },       [](PortBus& b) { b.In8(0xFF2F); },
            [](PortBus& b) { b.In16(0x62); },               [](PortBus& b) { b.Out32(0xCF8, 0x80000000); },
            [](PortBus& b) { b.In8(0x66); },                [](PortBus& b) { b.Out8(0x80, 0xAA); }};
}

TEST(PortReplay, AnswersTheRecordingAndFollowsItsTime) {
    Board board;
    PortReplay* replay = static_cast<PortReplay*>(board.AddWholeAccessDevice(Replay(board.Clock())));
    ASSERT_NE(replay, nullptr);
    board.Bus().Out8(0xFF2D, 0x10);
    EXPECT_EQ(board.Bus().In8(0xFF2F), 0x5A);
    EXPECT_EQ(board.Clock().NowUs(), 2u);
    EXPECT_EQ(board.Bus().In16(0x62), 0x1234);  // whole, not two byte reads
    EXPECT_EQ(board.Clock().NowUs(), 5000u);
    board.Bus().Out32(0xCF8, 0x80000000);
    board.Clock().AdvanceUs(10000);  // a wait of the host's own: the clock never goes back
    EXPECT_EQ(board.Bus().In8(0x66), 0x08);
    EXPECT_EQ(board.Clock().NowUs(), 15002u);
    board.Bus().Out8(0x80, 0xAA);
    EXPECT_TRUE(board.Problems().empty());
    EXPECT_EQ(board.AddDevice(Replay(board.Clock()), 0x2E, 2), nullptr);
}

TEST(PortReplay, NamesTheFirstDepartureAtItsLineAndCountsTheRest) {
    struct Case {
        const char* what;
        size_t step;  // the step changed
        Step made;    // what the host does there instead; null: it stops before that step
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"another value written", 0, [](PortBus& b) { b.Out8(0xFF2D, 0x11); },
         {"replay: line 2 of run.txt: the recording has out8 ff2d 10, the host wrote out8 ff2d 11"}},
        {"another port read", 1, [](PortBus& b) { b.In8(0xFF2E); },
         {"replay: line 3 of run.txt: the recording has in8 ff2f 5a, the host read in8 ff2e"}},
        {"another width", 2, [](PortBus& b) { b.In8(0x62); },
         {"replay: line 5 of run.txt: the recording has in16 0062 1234, the host read in8 0062"}},
        {"a write for a read", 4, [](PortBus& b) { b.Out8(0x66, 0x08); },
         {"replay: line 7 of run.txt: the recording has in8 0066 08, the host wrote out8 0066 08"}},
        {"a run that ends early", 4, nullptr,
         {"replay: line 7 of run.txt: the host ended before in8 0066 08, 2 operations short"}},
        {"an operation inserted: every later one out of step", 1,
         [](PortBus& b) {
             b.Out8(0xFF2E, 0x01);
             b.In8(0xFF2F);
         },
         {"replay: line 3 of run.txt: the recording has in8 ff2f 5a, the host wrote out8 ff2e 01",
          "replay: 5 further departures from the recording"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        board.AddWholeAccessDevice(Replay(board.Clock()));
        std::vector<Step> steps = RecordedSteps();
        for (size_t i = 0; i < steps.size(); ++i) {
            if (i != c.step) {
                steps[i](board.Bus());
                continue;
            }
            if (!c.made) break;
            c.made(board.Bus());
        }
        EXPECT_EQ(board.Problems(), c.problems);
    }
    Board board;
    board.AddWholeAccessDevice(Replay(board.Clock()));
    for (const Step& step : RecordedSteps())
        step(board.Bus());
    EXPECT_EQ(board.Bus().In8(0x80), 0xFF);
    board.Bus().Out8(0x80, 0x55);
    EXPECT_EQ(board.Problems(),
              (std::vector<std::string>{
                  "replay: past the end of run.txt (6 operations), the host read in8 0080",
                  "replay: 1 further departures from the recording"}));
}

TEST(PortReplay, TakesARecordingLineByLine) {
    struct Case {
        const char* text;
        size_t ops;
        const char* error;
    };
    const Case cases[] = {
        {kRecording, 6, ""},
        {"1 out8 ff2d 10\r\n\r\n2 in8 ff2f 5a\r\n", 2, ""},
        {"1 out8 ff2d 10\n2 usb-write FTVUX001A 1 bytes 80\n", 0,
         "2: a USB transfer: a replay answers port operations only"},
        {"1 out8 ff2d 100\n", 0, "1: not a line of a port trace"},
        {"1 out8 ff2d\n", 0, "1: not a line of a port trace"},
        {"1 in8 ff2d 10 extra\n", 0, "1: not a line of a port trace"},
        {"x in8 ff2d 10\n", 0, "1: not a line of a port trace"},
        {"1 in64 ff2d 10\n", 0, "1: not a line of a port trace"},
        {"bench: 1.0 s predicted\n", 0, "1: not a line of a port trace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<RecordedOp> ops;
        std::string error;
        EXPECT_EQ(ParseRecording(c.text, ops, error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
        if (!*c.error) {
            EXPECT_EQ(ops.size(), c.ops);
        }
    }
}

TEST(PortReplay, ABoardThatCannotBeBuiltSaysWhyInOneLine) {
    const std::string empty = test::TempPath("port_replay", "empty.txt");
    const std::string bad = test::TempPath("port_replay", "bad.txt");
    std::ofstream(empty) << "10 smbus 0 quick c0 ok\n";
    std::ofstream(bad) << "1 out8 ff2d 10\n\n3 in8 ff2f\n";
    struct Case {
        std::string value;
        std::string error;
    };
    const Case cases[] = {
        {"replay:", "replay: names no recording: replay:FILE"},
        {"replay:/no/such/run.txt", "cannot read the recording /no/such/run.txt"},
        {"replay:/tmp", "cannot read the recording /tmp"},
        {"replay:" + empty, "the recording " + empty + " holds no port operations"},
        {"replay:" + bad, bad + ":3: not a line of a port trace"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(MakeBenchBoard(c.value, error), nullptr) << c.value;
        EXPECT_EQ(error, c.error);
    }
    std::remove(empty.c_str());
    std::remove(bad.c_str());
}

}  // namespace
}  // namespace bench
