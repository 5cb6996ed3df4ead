// The flash tool's command line: every refusal with its message, and the plan it builds.
#include "flashtool/flash_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "bench/models/screen_model.h"
#include "ecaccess/register_trace.h"
#include "flashtool/flash_engine.h"
#include "flashtool/report_error.h"
#include "tests/support/temp_path.h"

namespace {

std::string TempPath(const std::string& name) {
    return test::TempPath("flash_options", name);
}

std::string MakeFile(const std::string& name) {
    std::string path = TempPath(name);
    std::ofstream(path) << "image";
    return path;
}

struct Parsed {
    bool ok;
    std::string output;
    FlashOptions options;
};

// Parses on the bench's machine: its screen is the console, so the overwrite question reads
// the answers pushed into `stdinChars` and never the real terminal.
Parsed Parse(std::vector<std::string> words, const std::string& stdinChars = "") {
    words.insert(words.begin(), "zelflash");
    Parsed p{};
    bench::Board board;
    bench::ScreenModel screen;
    screen.SetTerminal(false);
    screen.SetInputTerminal(false);
    for (char c : stdinChars)
        screen.PushChar(c);
    auto parse = [&p](int argc, char** argv) {
        silent = false;
        SetRegisterTrace(false);
        InitFlashOptions(&p.options);
        p.ok = ParseFlashArgs(argc, argv, &p.options);
        return p.ok ? 0 : 1;
    };
    p.output = bench::RunProgram(board, parse, words, {.screen = &screen}).output;
    return p;
}

struct Refusal {
    std::vector<std::string> words;
    std::string message;
};

TEST(FlashArgs, RefusalsAndTheirMessages) {
    const std::string a = MakeFile("a.bin");
    const std::string missing = TempPath("missing.bin");
    // A dump never replaces a read-only file, also where no question is asked first.
    const std::string readOnly = MakeFile("read-only.bin");
    ::chmod(readOnly.c_str(), 0444);
    const Refusal cases[] = {
        {{"/w", a}, "Bus connection not specified.\n"},
        {{"/idx", "ff2c", "/fake", "4f80", "/w", a},
         "Too many bus connection types are specified.\n"},
        {{"/idx", "ff2c", "/ftdi", "/w", a}, "Too many bus connection types are specified.\n"},
        {{"/idx", "0", "/w", a}, "Invalid index I/O base.\n"},
        {{"/idx", "ffff", "/w", a}, "Invalid index I/O base.\n"},
        {{"/idx", "-1", "/w", a}, "Invalid index I/O base.\n"},
        {{"/idx", "/w", a}, "Invalid index I/O base.\n"},
        {{"/fake", "10000", "/w", a}, "Invalid chip ID for /fake chip_id.\n"},
        {{"/fake", "4f8g", "/w", a}, "Invalid chip ID for /fake chip_id.\n"},
        {{"/ftsmb", "100", "/w", a}, "Invalid I2C address.\n"},
        {{"/fake", "4f85", "/ecsmb", "4", "c0", "/w", a},
         "Please specify valid bus_no(0~3) for /ecsmb.\n"},
        {{"/fake", "4f85", "/ecsmb", "0", "1c0", "/w", a},
         "Please specify valid slave_adr for /ecsmb.\n"},
        {{"/fake", "4f85", "/w"}, "Bin file to write not specified.\n"},
        {{"/fake", "4f85", "/w", missing}, "Failed to open bin file " + missing + ".\n"},
        {{"/fake", "4f85", "/w", ::testing::TempDir()},
         "Failed to open bin file " + ::testing::TempDir() + ".\n"},
        {{"/fake", "4f85", "/w2", a, "0"}, "Bad parameters for arg /w2.\n"},
        {{"/fake", "4f85", "/v0", a, "0", "fffff0000"}, "Bad parameters for arg /v0.\n"},
        {{"/fake", "4f85", "/w1", a, "0", "ffff", "/v"}, "Bin file to verify not specified!\n"},
        {{"/fake", "4f85", "/v", missing}, "Failed to open bin file " + missing + ".\n"},
        {{"/fake", "4f85", "/d"}, "File name to dump to not specified.\n"},
        {{"/fake", "4f85", "/d", ::testing::TempDir()},
         ::testing::TempDir() + " is not a regular file.\n"},
        {{"/fake", "4f85", "/d", readOnly}, readOnly + " is read-only.\n"},
        {{"/fake", "4f85", "/d1", readOnly, "0", "ff"}, readOnly + " is read-only.\n"},
        {{"/fake", "4f85", "/w", a, "/fl", missing},
         "Flash list file " + missing + " not existing.\n"},
        {{"/fake", "4f85", "/w", a, "/fl"}, "Flash list file not specified.\n"},
        {{"/fake", "4f85", "/w", a, "/p1", "1000"}, "Bad address format for arg /p1.\n"},
        {{"/fake", "4f85", "/w", a, "/delay", "1s"}, "Please specify millisec for /delay\n"},
        {{"/fake", "4f85", "/w", a, "/loop", "0"}, "loop_count should >= 1.\n"},
        {{"/fake", "4f85", "/w", a, "/loop", "x"},
         "Please specify a decimal loop_count for /loop.\n"},
        {{"/fake", "4f85"}, "Please specify at least one of flash operations.\n"},
        {{"/fake", "4f85", "/d", TempPath("new.bin"), "/w", a}, "Dump + Write is not allowed.\n"},
        {{"/idx", "ff2c", "/e"}, "Chip erase through LPC(index I/O) is not available\n"},
        // A typo, a repeated option or a word no option takes never passes silently.
        {{"/fake", "4f85", "/w", a, "/verfy"}, "Unknown option /verfy.\n"},
        {{"/fake", "4f85", "/w", a, "/W", a}, "Option /W is given more than once.\n"},
        {{"/fake", "4f85", "/w", a, a}, "Unexpected argument " + a + ".\n"},
        {{"/fake", "4f85", "4f86", "/e"}, "Unexpected argument 4f86.\n"},
    };
    for (const Refusal& c : cases) {
        Parsed p = Parse(c.words);
        EXPECT_FALSE(p.ok) << c.message;
        EXPECT_EQ(p.output, c.message);
        FreeFlashOptions(&p.options);
    }
    std::remove(readOnly.c_str());
}

TEST(FlashArgs, SilentQuietsTheRefusals) {
    Parsed p = Parse({"/silent", "/fake", "4f85"});
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.output, "");
    silent = false;
}

TEST(FlashArgs, ThePlanTheyBuild) {
    const std::string a = MakeFile("plan_a.bin");
    const std::string b = MakeFile("plan_b.bin");
    {
        Parsed p = Parse({"/IDX", "0x2e", "/w0", a, "0", "ffff", "/v", "/r2", "/r0", "/bsc", "/ext",
                          "/loop", "/p3", "1000", "1fff", "/delay", "250"});
        ASSERT_TRUE(p.ok) << p.output;
        const FlashOptions& o = p.options;
        EXPECT_EQ(o.connType, _CONN_IDX);
        EXPECT_EQ(o.conn.indexBase, 0x2E);
        EXPECT_TRUE(o.write && o.verify && !o.dump && !o.erase);
        EXPECT_EQ(o.verifies[0].end, 0xFFFFu);
        EXPECT_STREQ(o.verifies[0].path, a.c_str());
        EXPECT_EQ(o.resetMode, 0);
        EXPECT_EQ(o.flashType, kFlashTypeBsc);
        EXPECT_EQ(o.loopCount, kLoopForever);
        EXPECT_EQ(o.protect[3].start, 0x1000u);
        EXPECT_EQ(o.protect[3].end, 0x1FFFu);
        EXPECT_EQ(o.delayMs, 250u);
        FreeFlashOptions(&p.options);
    }
    {
        // /w wins over /w0..; /v with its own file is verify region 0 alone.
        Parsed p = Parse({"/fake", "4f85", "/w", a, "/w0", b, "0", "ff", "/v", b, "/loop", "3"});
        ASSERT_TRUE(p.ok) << p.output;
        EXPECT_STREQ(p.options.writes[0].path, a.c_str());
        EXPECT_EQ(p.options.writes[0].end, kRegionToEnd);
        EXPECT_STREQ(p.options.verifies[0].path, b.c_str());
        EXPECT_EQ(p.options.verifies[1].path, nullptr);
        EXPECT_EQ(p.options.loopCount, 3u);
        FreeFlashOptions(&p.options);
    }
    {
        // A region that names no byte is refused here (the program's tests hold the messages).
        Parsed p =
            Parse({"/fake", "4f85", "/w0", a, "0", "ff", "/showecrw", "/e", "/d0", b, "0", "ff"});
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.output, "Dump + Write is not allowed.\n");
        Parsed q = Parse({"/fake", "4f85", "/e", "/v0", a, "100", "100", "/showecrw"});
        ASSERT_TRUE(q.ok) << q.output;
        EXPECT_EQ(q.options.verifies[0].end, 0x100u);
        EXPECT_TRUE(RegisterTraceOn());
        SetRegisterTrace(false);
        EXPECT_FALSE(Parse({"/fake", "4f85", "/e", "/v0", a, "100", "0"}).ok);
        FreeFlashOptions(&p.options);
        FreeFlashOptions(&q.options);
    }
}

TEST(FlashArgs, AnExistingDumpFileIsReplacedOnlyWhenTheUserSaysSo) {
    const std::string out = MakeFile("exists.bin");
    // The program's standard input here is empty: no answer declines, with no further message.
    Parsed p = Parse({"/fake", "4f85", "/d", out});
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.output, out + " exists.\nOverwrite it(y/n ENTER) ?\n");
    Parsed no = Parse({"/fake", "4f85", "/d", out}, "n\n");
    EXPECT_FALSE(no.ok);
    Parsed yes = Parse({"/fake", "4f85", "/d", out}, "Y\n");
    EXPECT_TRUE(yes.ok) << yes.output;
    EXPECT_STREQ(yes.options.dumps[0].path, out.c_str());
    FreeFlashOptions(&yes.options);
}

}  // namespace
