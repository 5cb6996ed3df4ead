// Runs recorded once and replayed: a zelflash update, a kavrin save and a gorvi update, recorded
// on bench boards (as ECBENCH_TRACE writes them, and as ECTOOLS_TRACE records real ports), replay
// on the board a recording makes with no protocol problem, the same status and the same output;
// a build that writes one byte differently is caught at that byte's line of the recording.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/harness/board_catalog.h"
#include "bench/harness/program_run.h"
#include "bench/models/second_vendor_ec.h"
#include "console/kavrin_main.h"
#include "eflash2/gorvi_main.h"
#include "flashtool/zelflash_main.h"
#include "platform/port_recording.h"
#include "tests/support/byte_files.h"
#include "tests/support/pattern.h"
#include "tests/support/temp_path.h"

namespace {

std::string Path(const std::string& name) {
    return test::TempPath("replay", name);
}

// A small image; its last bytes blank, so that gorvi does not take the eflash for protected.
std::vector<uint8_t> Image(size_t size, size_t changedAt = SIZE_MAX) {
    std::vector<uint8_t> image = test::Pattern(size, 0x21);
    for (size_t i = size - 16; i < size; ++i)
        image[i] = 0xFF;
    if (changedAt < size) image[changedAt] ^= 0x40;
    return image;
}

struct Job {
    const char* name;
    const char* board;  // a bench board, or "" for the second vendor's EC with 128 KiB
    plat::ProgramEntry main;
    std::vector<std::string> args;  // IMG and OUT stand for the image and the output file
    size_t imageSize;
};

const Job kJobs[] = {
    {"zelflash update", "5d10", ZelflashMain,
     {"zelflash", "/idx", "ff2c", "/w0", "IMG", "0", "fff"}, 0x1000},
    {"kavrin save", "4f85", KavrinMain, {"kavrin", "/idx", "ff2c", "/s", "OUT"}, 0},
    {"gorvi update", "", GorviMain, {"gorvi", "/u", "IMG"}, 0x2000},
};

std::vector<std::string> ArgsOf(const Job& job, const std::string& img, const std::string& out) {
    std::vector<std::string> args = job.args;
    for (std::string& a : args) {
        if (a == "IMG") a = img;
        if (a == "OUT") a = out;
    }
    return args;
}

void Build(bench::Board& board, const Job& job) {
    std::string error;
    if (!*job.board) {
        bench::AddSecondVendorEc(board, bench::EflashModel::k128K);
        return;
    }
    ASSERT_TRUE(bench::AddBoardPart(board, job.board, error)) << error;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// How a run is recorded: the bench's trace, or the recording of the machine's ports standing
// between the program and the board.
enum class Recorder { BenchTrace, PortRecording };

bench::RunResult Record(const Job& job, Recorder how, const std::vector<std::string>& args,
                        const std::string& recording) {
    bench::Board board;
    Build(board, job);
    if (how == Recorder::PortRecording) {
        auto recorded = [&](int argc, char** argv) {
            return plat::RunRecorded(recording.c_str(), job.main, argc, argv);
        };
        return bench::RunProgram(board, recorded, args);
    }
    std::ofstream trace(recording);
    board.Bus().SetTrace(
        [&](const bench::PortEvent& e) { trace << bench::FormatPortEvent(e) << '\n'; });
    return bench::RunProgram(board, job.main, args);
}

struct Replayed {
    bench::RunResult result;
    std::vector<std::string> problems;
};

Replayed Replay(const Job& job, const std::vector<std::string>& args,
                const std::string& recording) {
    std::string error;
    std::unique_ptr<bench::Board> board = bench::MakeBenchBoard("replay:" + recording, error);
    EXPECT_NE(board, nullptr) << error;
    if (!board) return {};
    Replayed r{bench::RunProgram(*board, job.main, args), {}};
    board->RunOn();
    r.problems = board->Problems();
    return r;
}

TEST(Replay, ARecordedRunReplaysWithNoProblem) {
    for (const Job& job : kJobs) {
        for (Recorder how : {Recorder::BenchTrace, Recorder::PortRecording}) {
            SCOPED_TRACE(std::string(job.name) +
                         (how == Recorder::BenchTrace ? " (bench trace)" : " (port recording)"));
            const std::string img = Path("image.bin");
            const std::string out = Path("saved.txt");
            const std::string recording = Path("run.txt");
            if (job.imageSize) test::WriteBytes(img, Image(job.imageSize));
            const std::vector<std::string> args = ArgsOf(job, img, out);
            const bench::RunResult recorded = Record(job, how, args, recording);
            ASSERT_EQ(recorded.status, 0) << recorded.output;
            const std::string saved = ReadText(out);
            std::remove(out.c_str());
            const Replayed replayed = Replay(job, args, recording);
            EXPECT_EQ(replayed.problems, std::vector<std::string>{});
            EXPECT_EQ(replayed.result.status, 0);
            EXPECT_EQ(replayed.result.output, recorded.output);
            EXPECT_EQ(ReadText(out), saved);
            for (const std::string& f : {img, out, recording})
                std::remove(f.c_str());
        }
    }
}

// The line of the first operation two recordings differ in, from 1; 0 when none.
size_t FirstDifference(const std::string& a, const std::string& b, std::string& lineOfA,
                       std::string& lineOfB) {
    std::ifstream inA(a);
    std::ifstream inB(b);
    for (size_t line = 1; std::getline(inA, lineOfA) && std::getline(inB, lineOfB); ++line) {
        if (lineOfA != lineOfB) return line;
    }
    return 0;
}

// Without its time: "out8 ff2f 5a".
std::string Operation(const std::string& line) {
    return line.substr(line.find(' ') + 1);
}

// The image changed in one byte: the replay names the line where the recording wrote that byte,
// the line where a recording of the changed run first parts from it.
TEST(Replay, AByteWrittenDifferentlyIsNamedAtItsLine) {
    for (const Job& job : kJobs) {
        if (!job.imageSize) continue;
        SCOPED_TRACE(job.name);
        const std::string img = Path("image.bin");
        const std::string recording = Path("run.txt");
        const std::string changedRun = Path("changed.txt");
        const std::vector<std::string> args = ArgsOf(job, img, "");
        test::WriteBytes(img, Image(job.imageSize));
        ASSERT_EQ(Record(job, Recorder::BenchTrace, args, recording).status, 0);
        test::WriteBytes(img, Image(job.imageSize, 0x123));
        ASSERT_EQ(Record(job, Recorder::BenchTrace, args, changedRun).status, 0);
        std::string recorded;
        std::string made;
        const size_t line = FirstDifference(recording, changedRun, recorded, made);
        ASSERT_NE(line, 0u);
        ASSERT_EQ(made.find(" out"), made.find(' '));  // the first difference is a write
        const Replayed replayed = Replay(job, args, recording);
        ASSERT_FALSE(replayed.problems.empty());
        EXPECT_EQ(replayed.problems[0], "replay: line " + std::to_string(line) + " of " +
                                            recording + ": the recording has " +
                                            Operation(recorded) + ", the host wrote " +
                                            Operation(made));
        EXPECT_LE(replayed.problems.size(), 2u);
        for (const std::string& f : {img, recording, changedRun})
            std::remove(f.c_str());
    }
}

}  // namespace
