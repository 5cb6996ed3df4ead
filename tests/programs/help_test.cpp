// Each program's help, run in-process: text, line shape and exit status.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "console/kavrin_main.h"
#include "eflash2/gorvi_main.h"
#include "flashtool/zelflash_main.h"
#include "platform/platform.h"

namespace {

using Main = int (*)(int, char**);

// Runs the program on an empty bench board (every port reads 0xFF, the clock is virtual), so no
// test reaches the real ports of the machine it runs on or waits in real time.
int RunProgram(Main main, std::vector<std::string> args, std::string* out) {
    args.insert(args.begin(), "prog");
    bench::Board board;
    bench::RunResult result = bench::RunProgram(board, main, args);
    *out = std::regex_replace(result.output, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
    return result.status;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The Linux build's /spb names its i2c-dev adapter and the device's address, in the place of the
// Windows line.
TEST(Help, KavrinOnLinuxShowsTheSpbAdapter) {
    std::string out;
    ASSERT_EQ(RunProgram(KavrinMain, {"/h"}, &out), 0);
    EXPECT_NE(out.find("  /smbd i2c_adr        Tool <--> FTDI_I2C <--> SMBD_EC\n"
                       "  /spb i2c_bus [slave_adr]\n"
                       "                       use /dev/i2c-<i2c_bus> to access SMBD of EC at\n"
                       "                         slave_adr (default c0), e.g. /spb 0 c0\n"
                       "  /idx base (or /vuxxxx) /ecsmb bus_no slave_adr\n"),
              std::string::npos)
        << out;
}

struct HelpCase {
    Main main;
    std::vector<std::string> args;
};

TEST(Help, KavrinAndZelflashShowBannerAndArgumentListWithStatusZero) {
    const HelpCase cases[] = {
        {KavrinMain, {}},       {KavrinMain, {"/h"}},
        {KavrinMain, {"/?"}},   {KavrinMain, {"/idx", "ff2c", "/H"}},
        {ZelflashMain, {}},     {ZelflashMain, {"/h"}},
        {ZelflashMain, {"/?"}}, {ZelflashMain, {"/idx", "ff2c", "/h"}},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RunProgram(c.main, c.args, &out), 0);
        auto lines = Lines(out);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NE(lines[0].find("for Qor EC. v."), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "Argument list:");
        EXPECT_EQ(lines.back().rfind("  /", 0), 0u) << lines.back();
        EXPECT_EQ(out.back(), '\n');
    }
}

TEST(Help, ZelflashPrintsItsBannerOnEveryRun) {
    std::string out;
    RunProgram(ZelflashMain, {"/e"}, &out);
    EXPECT_EQ(Lines(out).at(0), "UEFI/DOS/WinConsole Flash Tool for Qor EC. v.2.14.11214.0");
}

// Linux adds a line for its kernel-driver option and one for file names in the root folder.
TEST(Help, GorviScreenIsEighteenLinesOfSeventyNineCharactersAndLinuxOnes) {
    const size_t linuxLines =
        (plat::KernelDrivesPorts() ? 1 : 0) + (plat::SlashStartsPaths() ? 1 : 0);
    for (auto args : {std::vector<std::string>{}, {"/h"}, {"/HELP"}, {"/u", "a.bin", "/Help"}}) {
        std::string out;
        EXPECT_EQ(RunProgram(GorviMain, args, &out), 0);
        auto lines = Lines(out);
        ASSERT_EQ(lines.size(), 18u + linuxLines);
        for (const auto& line : lines)
            EXPECT_EQ(line.size(), 79u) << line;
        EXPECT_EQ(lines.front(), lines.back());
        EXPECT_NE(lines[1].find("Version : D.2.9 "), std::string::npos);
        EXPECT_TRUE(std::regex_search(
            lines[2], std::regex("---- [A-Z][a-z]{2} [ 0-9]\\d \\d{4}  \\d\\d:\\d\\d:\\d\\d ")))
            << lines[2];
    }
}

// On Linux -h and --help show each program's help, as its own help option does; where an option
// takes the word as its value it stays that value, and any other spelling stays an error.
TEST(Help, DashWordsShowTheHelpOnLinux) {
    ASSERT_TRUE(plat::DashWordsAskHelp()) << "these tests run on Linux";
    const struct {
        Main main;
        std::vector<std::string> job;  // words of a job that the help word stops
    } programs[] = {{KavrinMain, {"/idx", "ff2c", "/fake"}},
                    {ZelflashMain, {"/idx", "ff2c", "/e"}},
                    {GorviMain, {"/u", "a.bin"}}};
    for (const auto& p : programs) {
        std::string expected;
        ASSERT_EQ(RunProgram(p.main, {"/h"}, &expected), 0);
        std::vector<std::string> after = p.job;
        after.push_back("-h");
        std::vector<std::string> before = p.job;
        before.insert(before.begin(), "--help");
        for (const auto& args : {std::vector<std::string>{"-h"}, {"--help"}, after, before}) {
            std::string out;
            EXPECT_EQ(RunProgram(p.main, args, &out), 0) << args[0];
            EXPECT_EQ(out, expected) << args[0];
        }
    }
    const struct {
        Main main;
        std::vector<std::string> args;
        const char* line;
    } notHelp[] = {
        {ZelflashMain, {"/idx", "ff2c", "/w", "-h"}, "Failed to open bin file -h.\n"},
        {ZelflashMain, {"/idx", "ff2c", "-H"}, "Unexpected argument -H.\n"},
        {ZelflashMain, {"/idx", "ff2c", "-help"}, "Unexpected argument -help.\n"},
        {KavrinMain, {"/fake", "4f85", "/sh", "-h"}, "Invalid script file: -h\n"},
        {KavrinMain,
         {"/idx", "ff2c", "/ecsmb", "0", "-h"},
         "Please specify valid slave_adr for /ecsmb.\n"},
        {GorviMain, {"-H"}, " ERROR: unrecognize parameter -h . Aborting.\n"},
        {GorviMain, {"--HELP"}, " ERROR: unrecognize parameter --help . Aborting.\n"},
    };
    for (const auto& c : notHelp) {
        std::string out;
        EXPECT_EQ(RunProgram(c.main, c.args, &out), 1) << c.line;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(out.find("/h "), std::string::npos) << out;
    }
}

}  // namespace

namespace {

// Long and non-ASCII arguments reach every program's parser unchanged; none may crash or
// overflow (the sanitizer build checks the latter).
TEST(Arguments, LongAndNonAsciiArgumentsAreHandled) {
    const std::string longArg(300, 'a');
    const std::string longOption = "/" + std::string(299, 'x');
    const std::string nonAscii = "\xC3\xA4\xC3\xB6\xE2\x82\xAC.bin";
    for (Main main : {KavrinMain, ZelflashMain, GorviMain}) {
        for (const auto& args : {std::vector<std::string>{longArg},
                                 {longOption},
                                 {nonAscii},
                                 {"/sh", longArg},
                                 {"/s", nonAscii},
                                 {"/u", longArg},
                                 {"/d", longArg, "/w", nonAscii}}) {
            std::string out;
            int status = RunProgram(main, args, &out);
            EXPECT_TRUE(status == 0 || status == 1) << status;
        }
    }
}

}  // namespace
