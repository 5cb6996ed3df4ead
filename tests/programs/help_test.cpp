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
