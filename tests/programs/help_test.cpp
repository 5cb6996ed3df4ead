// Each program's help, run in-process: text, line shape and exit status.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/kavrin_main.h"
#include "eflash2/gorvi_main.h"
#include "flashtool/zelflash_main.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"

namespace {

// No test may reach the real ports of the machine it runs on, nor wait in real time: the
// programs here see an empty port space and a virtual clock.
class EmptyMachine : public ::testing::Environment {
  public:
    void SetUp() override {
        plat::InstallPorts(&kNoDevices);
        plat::InstallClock(&clock_.Ops());
    }
    void TearDown() override {
        plat::InstallPorts(nullptr);
        plat::InstallClock(nullptr);
    }

  private:
    static constexpr plat::PortOps kNoDevices{
        nullptr,
        [](void*, uint16_t) -> uint8_t { return 0xFF; },
        [](void*, uint16_t) -> uint16_t { return 0xFFFF; },
        [](void*, uint16_t) -> uint32_t { return 0xFFFFFFFF; },
        [](void*, uint16_t, uint8_t) {},
        [](void*, uint16_t, uint16_t) {},
        [](void*, uint16_t, uint32_t) {},
        [](void*) { return 0; },
    };
    plat::VirtualClock clock_;
};

const auto* const kEmptyMachine = ::testing::AddGlobalTestEnvironment(new EmptyMachine);

class Captured {
  public:
    Captured() { plat::InstallOutput(&sink_); }
    ~Captured() { plat::InstallOutput(nullptr); }
    std::string Text() const {
        return std::regex_replace(text_, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
    }

  private:
    static void Write(void* ctx, const char* t, size_t n) {
        static_cast<Captured*>(ctx)->text_.append(t, n);
    }
    std::string text_;
    plat::OutputSink sink_{this, Write, [](void*) {}};
};

using Main = int (*)(int, char**);

int RunProgram(Main main, std::vector<std::string> args, std::string* out) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    Captured cap;
    int status = main(static_cast<int>(argv.size()), argv.data());
    *out = cap.Text();
    return status;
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

TEST(Help, GorviScreenIsEighteenLinesOfSeventyNineCharacters) {
    for (auto args : {std::vector<std::string>{}, {"/h"}, {"/HELP"}, {"/u", "a.bin", "/Help"}}) {
        std::string out;
        EXPECT_EQ(RunProgram(GorviMain, args, &out), 0);
        auto lines = Lines(out);
        ASSERT_EQ(lines.size(), 18u);
        for (const auto& line : lines)
            EXPECT_EQ(line.size(), 79u) << line;
        EXPECT_EQ(lines[0], lines[17]);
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
