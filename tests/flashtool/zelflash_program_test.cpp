// The zelflash program whole, on bench boards: every embedded-flash family and every built-in
// SPI part written, verified and dumped through the command line; protected blocks, mismatches,
// loops, interrupts, and the refusals that must come before any EC access.
#include "flashtool/zelflash_main.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "platform/platform.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/flashtool/program_files.h"

namespace {

using test::Has;
using test::ReadFile;
using test::RunOn;
using test::TempPath;
using test::WriteFile;

// A byte the flash holds that differs from the image is named, and the run fails; the verify
// reads the flash, not what was sent.
TEST(Zelflash, AMismatchIsNamedAndFailsTheRun) {
    for (const test::FlashTarget& t : {test::EmbeddedTargets()[1], test::SpiTargets()[1]}) {
        for (uint32_t offset : {0x1235u, t.size - 1}) {
            SCOPED_TRACE(t.name + " at " + std::to_string(offset));
            bench::Board board;
            t.make(board);
            std::vector<uint8_t> image = test::Image(t.size, 0x33);
            std::vector<uint8_t> held = image;
            held[offset] ^= 0x10;
            t.load(board, held);
            const std::string img = WriteFile("img.bin", image);
            bench::RunResult r = RunOn(board, t, {"/v", img});
            EXPECT_EQ(r.status, 1);
            char line[96];
            std::snprintf(line, sizeof line,
                          "Data mismatch at offset 0x%X, expect: 0x%02X, got: 0x%02X.\n", offset,
                          image[offset], held[offset]);
            EXPECT_TRUE(Has(r.output, line)) << r.output;
            EXPECT_FALSE(Has(r.output, "Time = ")) << r.output;
            std::remove(img.c_str());
        }
    }
}

// Protected blocks keep what the flash held; every other byte takes the image, and a verify of
// the whole flash passes over the blocks.
TEST(Zelflash, ProtectedBlocksStayUntouched) {
    for (const test::FlashTarget& t : {test::EmbeddedTargets()[1], test::SpiTargets()[1]}) {
        SCOPED_TRACE(t.name);
        bench::Board board;
        t.make(board);
        const std::vector<uint8_t> old = test::Image(t.size, 0x01);
        t.load(board, old);
        const std::vector<uint8_t> image = test::Image(t.size, 0x77);
        const std::string img = WriteFile("img.bin", image);
        const uint32_t s = t.sector;
        char p0[2][16], p1[2][16];
        std::snprintf(p0[0], 16, "%X", 0u);
        std::snprintf(p0[1], 16, "%X", s - 1);
        std::snprintf(p1[0], 16, "%X", 5 * s);
        std::snprintf(p1[1], 16, "%X", 7 * s - 1);
        bench::RunResult r =
            RunOn(board, t, {"/w", img, "/v", "/p0", p0[0], p0[1], "/p1", p1[0], p1[1]});
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<uint8_t> expected = image;
        std::copy(old.begin(), old.begin() + s, expected.begin());
        std::copy(old.begin() + 5 * s, old.begin() + 7 * s, expected.begin() + 5 * s);
        EXPECT_TRUE(t.contents(board) == expected);
        std::remove(img.c_str());
    }
}

TEST(Zelflash, LoopRunsEveryPass) {
    const test::FlashTarget t = test::EmbeddedTargets()[1];
    bench::Board board;
    t.make(board);
    const std::vector<uint8_t> image = test::Image(t.size, 0x42);
    const std::string img = WriteFile("img.bin", image);
    bench::RunResult r = RunOn(board, t, {"/w", img, "/v", "/loop", "3"});
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* pass : {"Loop   1:\n", "Loop   2:\n", "Loop   3:\n"})
        EXPECT_TRUE(Has(r.output, pass)) << r.output;
    EXPECT_FALSE(Has(r.output, "Loop   4:"));
    EXPECT_TRUE(t.contents(board) == image);
    std::remove(img.c_str());
}

// The scale and the bar are the same text on a terminal and in a log (scripts read them): no
// escape sequence, one line per operation, and no empty line after a bar, with or without a
// protected block at the image's end that is counted after the last chunk.
TEST(Zelflash, TheBarIsTheSameWithoutATerminal) {
    const test::FlashTarget t = test::EmbeddedTargets()[1];
    const std::string img = WriteFile("bar.bin", test::Image(t.size, 0x42));
    char lastSector[2][16];
    std::snprintf(lastSector[0], 16, "%X", t.size - t.sector);
    std::snprintf(lastSector[1], 16, "%X", t.size - 1);
    const std::vector<std::string> runs[] = {
        {"/w", img, "/v"},
        {"/w", img, "/v", "/p0", lastSector[0], lastSector[1]},
    };
    const std::string bars =
        "         0%       50%      100%\n"
        "Update : ++++++++++++++++++++\n"
        "Verify : ++++++++++++++++++++\n"
        "Time = ";
    for (bool terminal : {true, false}) {
        for (const std::vector<std::string>& words : runs) {
            SCOPED_TRACE(std::string(terminal ? "terminal, " : "log, ") + words.back());
            bench::Board board;
            t.make(board);
            bench::ScreenModel screen;
            screen.SetTerminal(terminal);
            std::vector<std::string> args{"zelflash"};
            args.insert(args.end(), t.args.begin(), t.args.end());
            args.insert(args.end(), words.begin(), words.end());
            bench::RunResult r = bench::RunProgram(board, ZelflashMain, args, {.screen = &screen});
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_TRUE(Has(r.output, bars)) << r.output;
            EXPECT_FALSE(Has(r.output, "\x1b")) << r.output;
        }
    }
    std::remove(img.c_str());
}

// Ctrl-C in the middle of an update, a verify or a dump: the piece in flight is finished, the
// bar ends, the range left undone is named on a line of its own, and the run fails without a
// time line (a dump leaves no file).
TEST(Zelflash, AnInterruptedRunNamesWhatItLeftUndone) {
    struct Case {
        const char* op;
        uint64_t at;  // port operation, about halfway
        const char* undone;
    };
    const Case cases[] = {
        {"/w", 2000000, "written"},
        {"/v", 1000000, "verified"},
        {"/d", 1000000, "dumped"},
    };
    const test::FlashTarget t = test::SpiTargets()[1];
    const std::vector<uint8_t> image = test::Image(t.size, 0x42);
    const std::string img = WriteFile("img.bin", image);
    const std::string out = TempPath("stopped.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        bench::Board board;
        t.make(board);
        t.load(board, image);
        bench::InterruptAtPortOp(board, c.at);
        bench::RunResult r = RunOn(board, t, {c.op, c.op == std::string("/d") ? out : img});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.output, "+\nStopped: flash 0x")) << r.output;
        EXPECT_TRUE(Has(r.output, std::string("~0x1FFFF was not ") + c.undone + ".\n")) << r.output;
        EXPECT_FALSE(Has(r.output, "Time = "));
        EXPECT_EQ(board.Problems(), std::vector<std::string>{});
        EXPECT_EQ(std::fopen(out.c_str(), "rb"), nullptr);
    }
    std::remove(img.c_str());
}

// q or ESC stops a /loop run at the first chunk (erased, not yet written); what was left and what
// stopped it are named.
TEST(Zelflash, QOrEscStopsALoopAndSaysSo) {
    const test::FlashTarget t = test::EmbeddedTargets()[1];
    const std::string img = WriteFile("loop.bin", test::Image(0x4000, 0x42));
    for (int key : {int{'q'}, plat::kKeyEscape}) {
        SCOPED_TRACE(key);
        bench::Board board;
        t.make(board);
        bench::ScreenModel screen;
        screen.SetInputTerminal(true);
        screen.PushKey(key);
        std::vector<std::string> args{"zelflash"};
        args.insert(args.end(), t.args.begin(), t.args.end());
        args.insert(args.end(), {"/w0", img, "0", "3fff", "/loop", "3"});
        bench::RunResult r = bench::RunProgram(board, ZelflashMain, args, {.screen = &screen});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.output, "Update : \nStopped: flash 0x0~0x3FFF was not written.\n"))
            << r.output;
        EXPECT_TRUE(Has(r.output, "Stopped: q or ESC ended the /loop.\n")) << r.output;
        EXPECT_FALSE(Has(r.output, "Loop   2:")) << r.output;
    }
    std::remove(img.c_str());
}

// Refusals that come before any EC access: not a single port operation is made. Connections
// this program is never built with fail at the open, before the transport would touch anything;
// a run with nothing to do is refused at the parse.
TEST(Zelflash, RefusalsBeforeTheEcIsTouched) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::string img = WriteFile("img.bin", {1, 2, 3});
    const std::string empty = WriteFile("empty.bin", {});
    const std::string connType = "Invalid connType. Be sure you've defined desired _CONN_XXX !\n";
    const Case cases[] = {
        {{"/ftsmb", "20", "/w", img}, connType},
        {{"/vux", "/w", img}, connType},
        {{"/spb", "/w", img}, connType},
        {{"/ftdi", "/w", img, "/r3"}, connType},
        {{"/idx", "ff2c", "/w", img, "/vv"}, "Unknown option /vv.\n"},
        {{"/idx", "ff2c", "/e"}, "Chip erase through LPC(index I/O) is not available\n"},
        {{"/idx", "ff2c", "/w", empty}, "Bin file " + empty + " is empty.\n"},
        {{"/idx", "ff2c", "/v", empty}, "Bin file " + empty + " is empty.\n"},
        {{"/idx", "ff2c", "/w1", empty, "1000", "1fff"}, "Bin file " + empty + " is empty.\n"},
        {{"/idx", "ff2c", "/w0", img, "100", "0"},
         "Bad region 0x100~0x0 for arg /w0: its end is below its start.\n"},
        {{"/idx", "ff2c", "/d2", img, "0", "0"},
         "Bad region 0x0~0x0 for arg /d2: it cannot end at 0.\n"},
        {{"/idx", "ff2c", "/w", img, "/p0", "1000", "0"},
         "Bad protected block 0x1000~0x0 for arg /p0: its end is below its start.\n"},
        {{"/idx", "ff2c", "/w", img, "/p3", "2000", "1fff"},
         "Bad protected block 0x2000~0x1FFF for arg /p3: its end is below its start.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bench::Board board;
        test::EmbeddedTargets()[1].make(board);
        std::vector<std::string> args{"zelflash"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        bench::RunResult r = bench::RunProgram(board, ZelflashMain, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.output, c.message)) << r.output;
        EXPECT_EQ(board.Bus().Counters().Total(), 0u);
    }
    std::remove(img.c_str());
    std::remove(empty.c_str());
}

TEST(Zelflash, AFailedIndexOpenGivesTheHint) {
    bench::Board board;  // nothing behind the window
    const std::string img = WriteFile("img.bin", {1, 2, 3});
    bench::RunResult r =
        bench::RunProgram(board, ZelflashMain, {"zelflash", "/idx", "ff2c", "/w", img});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.output, "Check I/O base and user privilege.\n")) << r.output;
    std::remove(img.c_str());
}

}  // namespace
