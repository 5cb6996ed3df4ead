// A run recorded on the ports installed beneath it: every operation in the bench trace's line
// format with the time of the clock to the millisecond, the file put in place only at the end
// (also when an interrupt ends the run), and a setting or target that cannot be used refused with
// one line before the program runs.
#include "platform/port_recording.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/harness/left_files.h"
#include "bench/harness/program_run.h"
#include "platform/platform.h"
#include "tests/support/temp_path.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int entered = 0;

// A few operations of each width, a wait between them, and a line of a transport's own.
int Operations(int, char**) {
    ++entered;
    plat::Out8(0x2E, 0x11);
    plat::SleepMs(3);
    plat::In8(0x2F);
    plat::In16(0x62);
    plat::Out32(0xCF8, 0x80000000);
    plat::RecordLine("3000 usb-read FTVUX001A 1 bytes 50", 34);
    return 7;
}

int Interrupted(int, char**) {
    plat::Out8(0x80, 0x01);
    plat::RaiseInterrupt();
    plat::Out8(0x80, 0x02);
    return 0;
}

TEST(PortRecording, RecordsEveryOperationInTheTraceFormat) {
    const std::string path = test::TempPath("port_recording", "run.txt");
    std::ofstream(path) << "an older recording";
    bench::Board board;
    bench::RunResult r = bench::RunProgram(board, [&](int argc, char** argv) {
        const int status = plat::RunRecorded(path.c_str(), Operations, argc, argv);
        EXPECT_EQ(plat::InstalledPorts(), &board.Bus().Ops());
        EXPECT_FALSE(plat::Recording());
        return status;
    }, {"tool"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(ReadText(path),
              "0 out8 002e 11\n"
              "3000 in8 002f ff\n"
              "3000 in16 0062 ffff\n"
              "3000 out32 0cf8 80000000\n"
              "3000 usb-read FTVUX001A 1 bytes 50\n");
    EXPECT_EQ(board.Bus().Counters().Total(), 4u);
    EXPECT_TRUE(bench::NewFilesLeftBeside(path).empty());

    r = bench::RunProgram(board, [&](int argc, char** argv) {
        return plat::RunRecorded(path.c_str(), Interrupted, argc, argv);
    }, {"tool"});
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(ReadText(path), "0 out8 0080 01\n");
    EXPECT_TRUE(bench::NewFilesLeftBeside(path).empty());
    std::filesystem::remove(path);
}

// A file that may grow to 64 bytes only: the run fails with one line at its end, and neither the
// recording nor its new file is left.
TEST(PortRecording, ARecordingThatCannotBeWrittenWholeFailsTheRun) {
    const std::string path = test::TempPath("port_recording", "short.txt");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit small{64, old.rlim_max};
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bench::Board board;
    bench::RunResult r = bench::RunProgram(board, [&](int argc, char** argv) {
        return plat::RunRecorded(path.c_str(), Operations, argc, argv);
    }, {"tool"});
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "ECTOOLS_TRACE=" + path + ": the recording could not be written whole\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(bench::NewFilesLeftBeside(path).empty());
}

// A recording stands in front of the ports it records: the kernel's drivers are still asked
// about the machine's own ports (the ACPI EC driver on 0x62/0x66 holds them from gorvi), never
// about a simulated bus. No port is touched: the entry only asks.
TEST(PortRecording, TheKernelIsAskedAboutTheMachinesPortsWhileARecordingRuns) {
    char owner[64];
    if (!plat::KernelHoldsPorts(0x20, 2, owner, sizeof owner))
        GTEST_SKIP() << "the kernel shows no driver on 0x20-0x21 here";
    const std::string path = test::TempPath("port_recording", "asked.txt");
    static bool held = false;
    auto asks = [](int, char**) {
        char name[64];
        held = plat::KernelHoldsPorts(0x20, 2, name, sizeof name);
        return 0;
    };
    char program[] = "tool";
    char* argv[] = {program, nullptr};
    ASSERT_EQ(plat::RunRecorded(path.c_str(), asks, 1, argv), 0);
    EXPECT_TRUE(held);
    bench::Board board;
    bench::RunProgram(board, [&](int argc, char** args) {
        return plat::RunRecorded(path.c_str(), asks, argc, args);
    }, {"tool"});
    EXPECT_FALSE(held);
    std::filesystem::remove(path);
}

TEST(PortRecording, ASettingThatCannotBeUsedIsRefusedBeforeTheProgramRuns) {
    const std::string link = test::TempPath("port_recording", "link.txt");
    std::filesystem::create_symlink("/tmp", link);
    struct Case {
        const char* value;  // null: unset
        int status;
        std::string output;
    };
    const Case cases[] = {
        {nullptr, 7, ""},
        {"", 1, "ECTOOLS_TRACE is set but empty: name the recording file, or unset it\n"},
        {link.c_str(), 1, "ECTOOLS_TRACE=" + link + ": " + link + " is a link\n"},
        {"/no/such/folder/run.txt", 1,
         "ECTOOLS_TRACE=/no/such/folder/run.txt: cannot create the recording\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value) {
            setenv("ECTOOLS_TRACE", c.value, 1);
        } else {
            unsetenv("ECTOOLS_TRACE");
        }
        bench::Board board;
        entered = 0;
        bench::RunResult r = bench::RunProgram(board, [](int argc, char** argv) {
            return plat::RunRecordedIfAsked(Operations, argc, argv);
        }, {"tool"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(entered, c.status == 7 ? 1 : 0);
    }
    unsetenv("ECTOOLS_TRACE");
    std::filesystem::remove(link);
}

}  // namespace
