// Checks what uefi_selftest.efi printed in QEMU (run_uefi.py's results folder, named by the
// environment variable ECTOOLS_QEMU_RESULTS): the formatter against the host's snprintf on the
// same table, the file steps, the clock and the arguments, the key strokes fed through the
// serial console and a non-zero exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/format_cases.h"
#include "tests/qemu/selftest_args.h"

namespace {

// The clock the runner gives the VM: -rtc base=2020-01-02T03:04:05.
constexpr long kRtcBase = 1577934245;

std::string ResultsDir() {
    const char* dir = std::getenv("ECTOOLS_QEMU_RESULTS");
    return dir ? dir : "";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Lines of a run's output that start with the given tag, the tag and one space removed.
std::vector<std::string> Tagged(const std::string& run, const std::string& tag) {
    std::vector<std::string> found;
    for (const auto& line : Lines(ReadFile(ResultsDir() + "/" + run + ".out"))) {
        if (line.rfind(tag + " ", 0) == 0) found.push_back(line.substr(tag.size() + 1));
    }
    return found;
}

std::string Status(const std::string& run) {
    auto lines = Lines(ReadFile(ResultsDir() + "/" + run + ".status"));
    return lines.empty() ? "(none)" : lines[0];
}

std::string HostFormat(const format_cases::Case& c) {
    char buf[128];
    format_cases::Render(c, buf, sizeof buf, [](char* b, size_t cap, const char* f, auto... a) {
        return static_cast<size_t>(std::snprintf(b, cap, f, a...));
    });
    return buf;
}

// "name v1 v2" lines into name -> rest.
std::map<std::string, std::string> ByName(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> byName;
    for (const auto& line : lines) {
        auto space = line.find(' ');
        byName[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return byName;
}

class UefiSelftest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(ResultsDir().empty()) << "ECTOOLS_QEMU_RESULTS not set";
        // Without the cross builds the boot was skipped; with them required, that is a failure.
        const char* optional = std::getenv("ECTOOLS_QEMU_OPTIONAL");
        bool missing = !std::ifstream(ResultsDir() + "/selftest.status").good();
        if (missing && optional && std::string(optional) == "1") GTEST_SKIP() << "no QEMU results";
        ASSERT_EQ(Status("selftest"), "0x0") << ReadFile(ResultsDir() + "/selftest.out");
    }
};

TEST_F(UefiSelftest, FormatterMatchesHostSnprintf) {
    auto lines = Tagged("selftest", "FMT");
    constexpr size_t kCases = format_cases::kCount;
    ASSERT_EQ(lines.size(), kCases);
    for (size_t i = 0; i < kCases; ++i) {
        const auto& c = format_cases::kCases[i];
        EXPECT_EQ(lines[i], std::to_string(i) + " [" + HostFormat(c) + "]") << "format " << c.fmt;
    }
}

TEST_F(UefiSelftest, FilesByRelativeNameInTheCurrentDirectory) {
    const std::vector<std::string> expected = {
        "create 16",
        "recreate 5",
        "append 7",
        "readback size=12 read=12 [hello, world]",
        "patch seek=1 wrote=2 closed=1",
        "patched size=12 read=12 [heXYo, world]",
        "delete 1",
        "reopen 0",
        "missing-append-creates 11",
        // PathKind: 0 none, 1 regular, 2 other.
        "kind-file 1",
        "kind-missing 0",
        "kind-folder 2",
        "replace 1",
        "replaced size=3 read=3 [new]",
        "replaced-source 0",
        "replace-folder 0",
        // TargetKind: 0 absent, 1 writable, 3 not regular.
        "target-file 1",
        "target-missing 0",
        "target-folder 3",
        "create-new-taken 1",
        "abandoned 1 left=0",
        "kept size=12 read=12 [old contents]",
        "committed 1 left=0",
        "committed size=5 read=5 [fresh]",
    };
    EXPECT_EQ(Tagged("selftest", "FILE"), expected);
    // The program ran in FS0:\work, so its relative name must have landed there, not at the
    // volume's root.
    // The static destructor's line comes after it: the atexit handlers ran.
    EXPECT_EQ(ReadFile(ResultsDir() + "/files/selftest.txt"), "kept line\r\nexit handler ran\r\n");
}

TEST_F(UefiSelftest, ClockFollowsTheFirmwareAndStall) {
    auto time = ByName(Tagged("selftest", "TIME"));
    EXPECT_EQ(time["now"].substr(0, 15), "2020-01-02 03:0") << time["now"];
    long seconds = std::atol(time["seconds"].c_str());
    EXPECT_GE(seconds, kRtcBase);
    EXPECT_LE(seconds, kRtcBase + 120);
    // The firmware's tick and its stall drift apart when the host is busy (by 10% and more under
    // a loaded emulator); the bounds, half and several times the time asked for, still catch a
    // stall or a sleep in the wrong unit, which is off by a factor of 1000.
    long stall = std::atol(time["stall50ms"].c_str());
    EXPECT_GE(stall, 25);
    EXPECT_LE(stall, 1000);
    unsigned sleepMs = 0;
    unsigned sleepSeconds = 0;
    ASSERT_EQ(std::sscanf(time["sleep1200ms"].c_str(), "%u seconds+%u", &sleepMs, &sleepSeconds), 2)
        << time["sleep1200ms"];
    EXPECT_GE(sleepMs, 600u);
    EXPECT_LE(sleepMs, 5000u);
    EXPECT_GE(sleepSeconds, 1u);
    EXPECT_LE(sleepSeconds, 6u);
}

TEST_F(UefiSelftest, ArgumentsArriveAsEightBitText) {
    auto expected = selftest::ExpectedArguments();
    EXPECT_EQ(Tagged("selftest", "ARGC"),
              std::vector<std::string>{std::to_string(expected.size() + 1)});
    std::vector<std::string> want;
    for (size_t i = 0; i < expected.size(); ++i) {
        want.push_back(std::to_string(i + 1) + " " + std::to_string(expected[i].size()) + " [" +
                       expected[i] + "]");
    }
    EXPECT_EQ(Tagged("selftest", "ARG"), want);
    // The program went on to its end after taking them.
    auto lines = Lines(ReadFile(ResultsDir() + "/selftest.out"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "DONE");
}

TEST_F(UefiSelftest, ConstructorsAndHeapWork) {
    EXPECT_EQ(Tagged("selftest", "START"), std::vector<std::string>{"42"});
    EXPECT_EQ(Tagged("selftest", "HEAP"), std::vector<std::string>{"499500"});
}

TEST_F(UefiSelftest, TextModes) {
    auto mode = Tagged("selftest", "MODE");
    ASSERT_EQ(mode.size(), 1u);
    int count = 0;
    int known = 0;
    int cols = 0;
    int rows = 0;
    int beyond = 0;
    int set = 0;
    ASSERT_EQ(std::sscanf(mode[0].c_str(), "count=%d mode0=%d %dx%d beyond=%d set0=%d", &count,
                          &known, &cols, &rows, &beyond, &set),
              6)
        << mode[0];
    EXPECT_GE(count, 1);
    EXPECT_EQ(known, 1);
    EXPECT_EQ(cols, 80);  // mode 0 is 80 x 25 on every console
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(beyond, 0);
    EXPECT_EQ(set, 1);
}

TEST_F(UefiSelftest, KeysFedThroughTheSerialConsole) {
    ASSERT_EQ(Status("keys"), "0x0");
    // x, the four arrows, page up, page down, Escape, q; then z for GetChar, echoed.
    const std::vector<std::string> keys = {"0x78",  "0x148", "0x150", "0x14D", "0x14B",
                                           "0x149", "0x151", "0x1B",  "0x71"};
    EXPECT_EQ(Tagged("keys", "KEY"), keys);
    EXPECT_EQ(Tagged("keys", "CHAR"), std::vector<std::string>{"0x7A"});
    EXPECT_NE(ReadFile(ResultsDir() + "/keys.out").find("z\n"), std::string::npos);
}

TEST_F(UefiSelftest, ExitStatusReachesTheShell) {
    EXPECT_EQ(Status("status"), "0x7");
}

}  // namespace
