// The files the three programs write (kavrin's page save, zelflash's dump, gorvi's download), run
// in-process on bench boards: the new file is made under a fresh name beside the target, so a
// link or a FIFO that anyone placed at a name the programs could be expected to use is neither
// written through nor opened; and a target that may not be replaced is refused with one line
// and status 1 before the EC is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/harness/board_catalog.h"
#include "bench/harness/left_files.h"
#include "bench/harness/program_run.h"
#include "bench/models/second_vendor_ec.h"
#include "console/kavrin_main.h"
#include "eflash2/gorvi_main.h"
#include "flashtool/zelflash_main.h"
#include "tests/platform/fifo_watch.h"

namespace {

namespace fs = std::filesystem;

struct Program {
    const char* name;
    bench::ProgramMain main;
    void (*build)(bench::Board& board);
    std::vector<std::string> (*args)(const std::string& target);
    // What the program says when the target may not be replaced, for the target and the reason.
    std::string (*refusal)(const std::string& target, const std::string& reason);
};

void IndexWindowEc(bench::Board& board) {
    std::string error;
    ASSERT_TRUE(bench::AddBoardPart(board, "4f85", error)) << error;
}

const Program kPrograms[] = {
    {"kavrin", KavrinMain, IndexWindowEc,
     [](const std::string& t) {
         return std::vector<std::string>{"/idx", "ff2c", "/s", t};
     },
     [](const std::string& t, const std::string& why) {
         return "Cannot save to " + t + ": it " + why + ".\n";
     }},
    {"zelflash", ZelflashMain, IndexWindowEc,
     [](const std::string& t) {
         return std::vector<std::string>{"/idx", "ff2c", "/d", t};
     },
     [](const std::string& t, const std::string& why) { return t + " " + why + ".\n"; }},
    {"gorvi", GorviMain,
     [](bench::Board& board) { bench::AddSecondVendorEc(board, bench::EflashModel::k128K); },
     [](const std::string& t) {
         return std::vector<std::string>{"/d", t};
     },
     [](const std::string& t, const std::string& why) {
         return "\n ERROR: " + t + " " + why + ". Aborting.\n";
     }},
};

class WrittenFiles : public ::testing::Test {
  public:
    WrittenFiles() : folder_(::testing::TempDir() + "written_files_" + std::to_string(::getpid())) {
        fs::create_directories(folder_);
    }
    ~WrittenFiles() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    struct Run {
        bench::RunResult result;
        uint64_t portOps = 0;
    };
    // zelflash asks before it replaces a file; the answer is yes.
    static Run RunOn(const Program& p, const std::string& target) {
        bench::Board board;
        p.build(board);
        bench::ScreenModel screen({{80, 25}});
        screen.PushChar('y');
        screen.PushChar('\n');
        std::vector<std::string> args = p.args(target);
        args.insert(args.begin(), p.name);
        Run run;
        run.result = bench::RunProgram(board, p.main, args, {&screen});
        run.portOps = board.Bus().Counters().Total();
        return run;
    }

    std::string folder_;
};

// A link and a FIFO at TARGET.new, the name each program once wrote to: the run succeeds, the
// file the link points to and the FIFO stay as they were (a program that opened the FIFO would
// wait for a reader for ever: the watch bounds that), and an existing target is replaced.
TEST_F(WrittenFiles, ANameSomeoneElsePlacedIsNeverWrittenThrough) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const std::string victim = Write("victim", "keep");
        const std::string linked = Path("linked.out");
        const std::string piped = Path("piped.out");
        fs::create_symlink(victim, linked + ".new");
        ASSERT_EQ(::mkfifo((piped + ".new").c_str(), 0600), 0);
        Write("piped.out", "old contents");
        test::FifoWatch watch(piped + ".new");
        for (const std::string& target : {piped, linked}) {
            SCOPED_TRACE(target);
            Run run = RunOn(p, target);
            EXPECT_EQ(run.result.status, 0) << run.result.output;
            // A FIFO renamed into the target's place would hold the read for ever.
            ASSERT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
            EXPECT_GT(Read(target).size(), 1000u);  // the pages, the flash or the eflash
            EXPECT_TRUE(bench::NewFilesLeftBeside(target).empty());
        }
        EXPECT_FALSE(watch.Released());
        EXPECT_EQ(Read(victim), "keep");
        EXPECT_TRUE(fs::is_symlink(linked + ".new"));
        EXPECT_TRUE(fs::is_fifo(piped + ".new"));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

// What the Part's "wb" open would refuse, and a link, which it would follow to a file the user
// did not name: refused with one line and status 1, before a single port operation, and left
// as it was. The tests run as root, who could write a file without write permission: it is
// refused all the same, as its owner made it read-only to keep it.
TEST_F(WrittenFiles, ATargetThatMayNotBeReplacedIsRefusedBeforeTheEcIsTouched) {
    struct Target {
        const char* name;
        std::string (*make)(WrittenFiles& t);
        const char* reason;
    };
    const Target targets[] = {
        {"read-only file",
         [](WrittenFiles& t) {
             std::string path = t.Write("ro.bin", "kept");
             fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
             return path;
         },
         "is read-only"},
        {"link to a writable file",
         [](WrittenFiles& t) {
             fs::create_symlink(t.Write("victim", "kept"), t.Path("link.bin"));
             return t.Path("link.bin");
         },
         "is a link"},
        {"link to nothing",
         [](WrittenFiles& t) {
             fs::create_symlink(t.Path("nowhere"), t.Path("dangling.bin"));
             return t.Path("dangling.bin");
         },
         "is a link"},
        {"folder",
         [](WrittenFiles& t) {
             fs::create_directory(t.Path("folder"));
             return t.Path("folder");
         },
         "is not a regular file"},
        {"FIFO",
         [](WrittenFiles& t) {
             ::mkfifo(t.Path("fifo").c_str(), 0600);
             return t.Path("fifo");
         },
         "is not a regular file"},
        {"device", [](WrittenFiles&) { return std::string("/dev/null"); }, "is not a regular file"},
    };
    for (const Program& p : kPrograms) {
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(p.name) + ", " + target.name);
            const std::string path = target.make(*this);
            const auto before = fs::symlink_status(path).type();
            test::FifoWatch watch(path);
            Run run = RunOn(p, path);
            EXPECT_EQ(run.result.status, 1);
            EXPECT_NE(run.result.output.find(p.refusal(path, target.reason)), std::string::npos)
                << run.result.output;
            EXPECT_EQ(run.portOps, 0u);
            EXPECT_FALSE(watch.Released());
            EXPECT_EQ(fs::symlink_status(path).type(), before);
            if (fs::is_regular_file(path)) {
                EXPECT_EQ(Read(path), "kept");
            }
            EXPECT_FALSE(fs::exists(Path("nowhere")));
            if (fs::exists(Path("victim"))) {
                EXPECT_EQ(Read(Path("victim")), "kept");
            }
            EXPECT_TRUE(bench::NewFilesLeftBeside(path).empty());
            fs::remove_all(folder_);
            fs::create_directories(folder_);
        }
    }
}

}  // namespace
