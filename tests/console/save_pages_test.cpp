// Saving all pages: the block format, the fake chips' files against expected files, pages above
// 0xFFFF, a page whose read fails, settled reads, the file written in place only when complete,
// and the save on the bench under a fault at every step of a short run and at sampled steps of a
// long one.
#include "console/save_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/left_files.h"
#include "bench/harness/output_capture.h"
#include "bench/harness/program_run.h"
#include "console/kavrin_main.h"
#include "console/page_block.h"
#include "console/page_layout.h"
#include "console/settled_read.h"
#include "hostio/kavrin_access.h"
#include "tests/console/memory_chip.h"
#include "tests/console/pattern_board.h"
#include "tests/console/saved_pages.h"

namespace {

using console_test::FileExists;
using console_test::FillPattern;
using console_test::MemoryChip;
using console_test::ParseSavedPages;
using console_test::PatternBoard;
using console_test::ReadWholeFile;
using console_test::SavedBlock;
using console_test::WriteWholeFile;

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "save_pages_" + std::to_string(::getpid()) + "_" + name;
}

const std::string kHeader = "     0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\r\n";
const std::string kSeparator = std::string(52, '-') + "\r\n";

std::vector<uint8_t> Counting(uint32_t count, uint8_t from) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(from + i);
    return bytes;
}

TEST(PageBlock, Format) {
    struct Case {
        const char* name;
        PageDef page;
        bool unread;
        std::string text;
    };
    const Case cases[] = {
        {"a page of 8 bytes is one short row",
         {kRegisterPage, "SB0", 0xFCB0, 0xFCB7, 0xFCB0, 0x6C},
         false,
         "SB0\r\n" + kHeader + "FCB0 00 01 02 03 04 05 06 07 \r\n" + kSeparator},
        {"48 bytes are three rows",
         {kRegisterPage, "EC", 0xFF00, 0xFF2F, 0xFF00, 0x3},
         false,
         "EC\r\n" + kHeader + "FF00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n" +
             "FF10 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \r\n" +
             "FF20 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F \r\n" + kSeparator},
        {"a last row that is not full",
         {kRegisterPage, "ODD", 0x0FF8, 0x1011, 0, 1},
         false,
         "ODD\r\n" + kHeader + "0FF8 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n" +
             "1008 10 11 12 13 14 15 16 17 18 19 \r\n" + kSeparator},
        {"an address above 0xFFFF keeps all its digits",
         {kSfrPage, "SFR", 0x100E0, 0x100FF, 0xE0, kDebugInterfacePages},
         false,
         "SFR\r\n" + kHeader + "100E0 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n" +
             "100F0 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \r\n" + kSeparator},
        {"a page that could not be read",
         {kRegisterPage, "SB1", 0xFCB8, 0xFCBF, 0xFCB8, 0x6C},
         true,
         "SB1\r\n" + kHeader + "FCB8 ?? ?? ?? ?? ?? ?? ?? ?? \r\n" + kSeparator},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        if (c.unread) AppendUnreadPageBlock(text, c.page);
        if (!c.unread) AppendPageBlock(text, c.page, Counting(PageLength(c.page), 0));
        EXPECT_EQ(text, c.text);
    }
}

TEST(SavePages, TimeStampedName) {
    struct Case {
        plat::DateTime now;
        const char* name;
    };
    const Case cases[] = {
        {{2024, 1, 2, 3, 4, 5}, "EcMem_0102_030405.txt"},
        {{2024, 12, 31, 23, 59, 59}, "EcMem_1231_235959.txt"},
        {{1999, 10, 1, 0, 0, 0}, "EcMem_1001_000000.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeStampedSaveName(c.now), c.name);
}

// The fake chips' files, after a script marked the edges of pages, byte for byte.
TEST(SavePages, FakeChipsMatchTheExpectedFiles) {
    struct Case {
        const char* expected;
        std::vector<std::string> chip;
    };
    const Case cases[] = {
        {"fake_4f85.txt", {"/fake", "4f85"}},
        {"fake_4f85_old.txt", {"/fake", "4f85", "/old"}},
        {"fake_7b52.txt", {"/fake", "7b52"}},
        {"fake_7b52.txt", {"/fake", "7b52", "/old"}},  // no old layout: /old changes nothing
    };
    const std::string dir = KAVRIN_TEST_DIR;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string out = TempPath(c.expected);
        std::vector<std::string> args{"kavrin"};
        args.insert(args.end(), c.chip.begin(), c.chip.end());
        args.insert(args.end(), {"/sh", dir + "/scripts/fake_marks.txt", "/s", out});
        bench::Board board;
        bench::RunResult result = bench::RunProgram(board, KavrinMain, args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "Save to " + out + "\n");
        EXPECT_TRUE(ReadWholeFile(out) == ReadWholeFile(dir + "/expected/" + c.expected))
            << "diff " << out << " " << dir << "/expected/" << c.expected;
        EXPECT_TRUE(bench::NewFilesLeftBeside(out).empty());
        std::filesystem::remove(out);
    }
}

// Saves a memory chip's pages; the file's text, empty when none was left.
struct MemorySave {
    int status;
    std::string output;
    std::string file;
};

MemorySave SaveMemoryChip(MemoryChip& chip, const std::string& path, int oldLayout = 0) {
    ResetEcAccessState(kKavrinAccess);
    bench::OutputCapture out;
    MemorySave save;
    save.status = SaveAllPages(chip.Conn(), path.c_str(), oldLayout);
    save.output = out.Text();
    save.file = ReadWholeFile(path);
    return save;
}

std::vector<SavedBlock> Blocks(const std::string& text) {
    std::string error;
    auto blocks = ParseSavedPages(text, &error);
    EXPECT_TRUE(blocks.has_value()) << error;
    return blocks.value_or(std::vector<SavedBlock>{});
}

// Over the debug interface the 8051's pages lie above 0xFFFF: their rows are labelled with
// every digit and read from there, not from the 16-bit space.
TEST(SavePages, DebugInterfacePagesAboveFFFF) {
    MemoryChip chip(0x7B52, 0x10, _CONN_VUX_FTI2C);
    chip.At(0x10080) = 0x81;
    chip.At(0x100FF) = 0x82;
    chip.At(0x20000) = 0x83;
    chip.At(0x200FF) = 0x84;
    const std::string path = TempPath("debug.txt");
    MemorySave save = SaveMemoryChip(chip, path);
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(save.output, "");
    std::vector<SavedBlock> blocks = Blocks(save.file);
    ASSERT_GE(blocks.size(), 2u);
    const SavedBlock& sfr = blocks[blocks.size() - 2];
    const SavedBlock& iram = blocks.back();
    EXPECT_EQ(sfr.name, "SFR");
    EXPECT_EQ(iram.name, "IRAM");
    ASSERT_EQ(sfr.rows.size(), 8u);
    ASSERT_EQ(iram.rows.size(), 16u);
    EXPECT_EQ(sfr.rows.front().addr, 0x10080u);
    EXPECT_EQ(sfr.rows.back().addr, 0x100F0u);
    EXPECT_EQ(iram.rows.front().addr, 0x20000u);
    EXPECT_EQ(iram.rows.back().addr, 0x200F0u);
    EXPECT_EQ(sfr.rows.front().cells.front(), "81");
    EXPECT_EQ(sfr.rows.back().cells.back(), "82");
    EXPECT_EQ(iram.rows.front().cells.front(), "83");
    EXPECT_EQ(iram.rows.back().cells.back(), "84");
    std::filesystem::remove(path);
}

// Every page of every layout is saved whole, in table order, over its whole region.
TEST(SavePages, WholeRegionsInTableOrder) {
    struct Case {
        uint16_t chipId;
        uint8_t chipRev;
        int32_t connType;
        int oldLayout;
    };
    const Case cases[] = {
        {0x4F85, 0xA1, _CONN_IDX, 0},       {0x4F85, 0xA1, _CONN_IDX, 1},
        {0x7C70, 0x01, _CONN_IDX, 0},  // two pages named PWM, both saved
        {0x6E00, 0xB1, _CONN_IDX, 0},  // XRAM at 0x20000
        {0x7B52, 0x10, _CONN_VUX_FTSPI, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.chipId << " old " << c.oldLayout);
        MemoryChip chip(c.chipId, c.chipRev, c.connType);
        for (uint32_t addr = 0; addr < MemoryChip::kSize; ++addr) {
            if (addr < 0xF000 || addr > 0xFFFF) chip.At(addr) = static_cast<uint8_t>(addr >> 4);
        }
        const std::string path = TempPath("whole.txt");
        MemorySave save = SaveMemoryChip(chip, path, c.oldLayout);
        EXPECT_EQ(save.status, 1);
        std::vector<SavedBlock> blocks = Blocks(save.file);
        std::vector<const PageDef*> pages =
            VisiblePages(ChooseLayout(c.chipId, c.chipRev, c.connType, c.oldLayout));
        ASSERT_EQ(blocks.size(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(pages[i]->name);
            EXPECT_EQ(blocks[i].name, pages[i]->name);
            ASSERT_FALSE(blocks[i].rows.empty());
            EXPECT_EQ(blocks[i].rows.front().addr, pages[i]->first);
            std::vector<uint8_t> bytes = blocks[i].Bytes().value_or(std::vector<uint8_t>{});
            ASSERT_EQ(bytes.size(), PageLength(*pages[i]));
            for (uint32_t at = 0; at < bytes.size(); ++at)
                ASSERT_EQ(bytes[at], chip.At(pages[i]->first + at)) << at;
        }
        std::filesystem::remove(path);
    }
}

// A page whose read fails shows "??" in every cell, is named in one line, and the file keeps
// every other page; the run fails.
TEST(SavePages, APageWhoseReadFailsIsMarkedAndTheRestKept) {
    const std::string path = TempPath("unread.txt");
    MemoryChip good(0x4F85, 0xA1);
    good.At(0xEC00) = 0x5A;
    std::vector<SavedBlock> clean = Blocks(SaveMemoryChip(good, path).file);

    MemoryChip chip(0x4F85, 0xA1);
    chip.At(0xEC00) = 0x5A;
    chip.FailAccesses(0xF000, 0xF000);  // inside XRAM, 0xEC00 to 0xFBFF
    MemorySave save = SaveMemoryChip(chip, path);
    EXPECT_EQ(save.status, 0);
    EXPECT_EQ(save.output, "Page XRAM could not be read: its block shows ?? for its bytes.\n");
    std::vector<SavedBlock> blocks = Blocks(save.file);
    ASSERT_EQ(blocks.size(), clean.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(blocks[i].name);
        ASSERT_EQ(blocks[i].rows.size(), clean[i].rows.size());
        EXPECT_EQ(blocks[i].rows.front().addr, clean[i].rows.front().addr);
        if (blocks[i].name != "XRAM") {
            EXPECT_EQ(blocks[i].Bytes(), clean[i].Bytes());
            continue;
        }
        EXPECT_TRUE(blocks[i].Unread());
        EXPECT_EQ(blocks[i].rows.size(), 256u);
        EXPECT_EQ(blocks[i].rows.back().cells.size(), 16u);
    }
    std::filesystem::remove(path);
}

// A block is read twice; where the reads differ, a third read decides, so that one disturbed
// read never reaches the file. A byte that differs in every read is a register that changes by
// itself: its latest value is kept.
TEST(SavePages, SettledReads) {
    struct Case {
        const char* name;
        int disturbedCall;  // 0: none
        bool everyRead;     // the byte changes in every read
        int reads;
        uint8_t byte5;
    };
    const Case cases[] = {
        {"clean", 0, false, 2, 0x55},
        {"first read disturbed", 1, false, 3, 0x55},
        {"second read disturbed", 2, false, 3, 0x55},
        {"a byte that changes by itself", 0, true, 3, 0x55 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryChip chip(0x4F85, 0xA1);
        chip.At(0x1005) = 0x55;
        chip.disturb = [&](int call, uint32_t, uint8_t* buf, int32_t) {
            if (c.everyRead) buf[5] = static_cast<uint8_t>(buf[5] + call);
            if (call == c.disturbedCall) buf[5] ^= 0x10;
        };
        uint8_t buf[16] = {};
        EXPECT_EQ(ReadSettledBytes(chip.Conn(), 0x1000, buf, 16), 1);
        EXPECT_EQ(chip.ReadCalls(), c.reads);
        EXPECT_EQ(buf[5], c.byte5);
    }
    MemoryChip failing(0x4F85, 0xA1);
    failing.FailAccesses(0x1000, 0x1000);
    uint8_t buf[16] = {};
    EXPECT_EQ(ReadSettledBytes(failing.Conn(), 0x1000, buf, 16), 0);
}

// A folder, a FIFO or a file in a folder that does not exist is refused before the EC is read.
TEST(SavePages, TargetsThatCannotBeWrittenAreRefusedBeforeReading) {
    const std::string folder = TempPath("folder");
    const std::string fifo = TempPath("fifo");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = TempPath("no_such_folder") + "/pages.txt";
    struct Case {
        std::string path;
        std::string output;
    };
    const Case cases[] = {
        {folder, "Cannot save to " + folder + ": it is not a regular file.\n"},
        {fifo, "Cannot save to " + fifo + ": it is not a regular file.\n"},
        {missing, "Cannot create a new file beside " + missing + ".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        MemoryChip chip(0x4F85, 0xA1);
        ResetEcAccessState(kKavrinAccess);
        bench::OutputCapture out;
        EXPECT_EQ(SaveAllPages(chip.Conn(), c.path.c_str(), 0), 0);
        EXPECT_EQ(out.Text(), c.output);
        EXPECT_EQ(chip.ReadCalls(), 0);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::filesystem::remove(folder);
    std::filesystem::remove(fifo);
}

// The old file stays until the new one is complete and right; a good save then replaces it and
// leaves nothing beside it.
TEST(SavePages, TheOldFileStaysUntilTheNewOneIsRight) {
    const std::string path = TempPath("replace.txt");
    WriteWholeFile(path, "old pages\r\n");
    struct Case {
        const char* name;
        int deadFromCall;  // the EC reads 0xFF from this block read on; 0: never
        std::string output;
    };
    const Case cases[] = {
        {"EC gone before the first page", 1,
         "The EC no longer answers as chip 4F85: " + path + " is not saved.\n"},
        {"EC gone in the middle", 20,
         "The EC no longer answers as chip 4F85: " + path + " is not saved.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryChip chip(0x4F85, 0xA1);
        chip.disturb = [&](int call, uint32_t, uint8_t* buf, int32_t len) {
            if (call >= c.deadFromCall) std::fill(buf, buf + len, uint8_t{0xFF});
        };
        MemorySave save = SaveMemoryChip(chip, path);
        EXPECT_EQ(save.status, 0);
        EXPECT_EQ(save.output, c.output);
        EXPECT_EQ(save.file, "old pages\r\n");
        EXPECT_TRUE(bench::NewFilesLeftBeside(path).empty());
    }
    // An EC that was silent from the open on reads as chip FFFF, and every byte as 0xFF.
    MemoryChip silent(0xFFFF, 0xFF);
    silent.disturb = [](int, uint32_t, uint8_t* buf, int32_t len) {
        std::fill(buf, buf + len, uint8_t{0xFF});
    };
    MemorySave none = SaveMemoryChip(silent, path);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.output,
              "Every page read as FF, so the EC does not answer: " + path + " is not saved.\n");
    EXPECT_EQ(none.file, "old pages\r\n");

    MemoryChip chip(0x4F85, 0xA1);
    MemorySave save = SaveMemoryChip(chip, path);
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(Blocks(save.file).front().name, "GPIO");
    EXPECT_TRUE(bench::NewFilesLeftBeside(path).empty());
    std::filesystem::remove(path);
}

// Ctrl-C in the middle of a save is honoured only once the new file is gone, so that the ending
// program leaves neither a half-written file beside the target nor a changed target.
TEST(SavePages, AnInterruptWaitsUntilTheNewFileIsGone) {
    struct Honoured {};
    static bool leftBehind = true;
    static std::string path;
    path = TempPath("interrupted.txt");
    WriteWholeFile(path, "old pages\r\n");
    const plat::InterruptOps ops{nullptr, [](void*) {
                                     leftBehind = !bench::NewFilesLeftBeside(path).empty();
                                     throw Honoured{};
                                 }};
    MemoryChip chip(0x4F85, 0xA1);
    chip.disturb = [](int call, uint32_t, uint8_t*, int32_t) {
        if (call == 10) plat::RaiseInterrupt();
    };
    ResetEcAccessState(kKavrinAccess);
    plat::ResetInterrupts();
    plat::InstallInterrupts(&ops);
    bool honoured = false;
    try {
        SaveAllPages(chip.Conn(), path.c_str(), 0);
    } catch (const Honoured&) {
        honoured = true;
    }
    plat::InstallInterrupts(nullptr);
    plat::ResetInterrupts();
    EXPECT_TRUE(honoured);
    EXPECT_FALSE(leftBehind);
    EXPECT_LT(chip.ReadCalls(), 20);  // the save stopped at the page it was in
    EXPECT_EQ(ReadWholeFile(path), "old pages\r\n");
    std::filesystem::remove(path);
}

// ---- On the bench -------------------------------------------------------------------------------

// Whether the file at `path` holds, for every page of the chip's layout, either the chip's bytes
// or (when `unreadAllowed`) a block of "??"; `why` says what differs.
bool FileHoldsTheChip(bench::EcChip& chip, const std::string& path, bool unreadAllowed,
                      std::string& why) {
    auto blocks = ParseSavedPages(ReadWholeFile(path), &why);
    if (!blocks) return false;
    std::vector<const PageDef*> pages =
        VisiblePages(ChooseLayout(chip.ChipId(), chip.Revision(), _CONN_IDX, 0));
    if (blocks->size() != pages.size()) {
        why = std::to_string(blocks->size()) + " blocks for " + std::to_string(pages.size());
        return false;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const SavedBlock& block = (*blocks)[i];
        if (unreadAllowed && block.Unread()) continue;
        std::vector<uint8_t> bytes = block.Bytes().value_or(std::vector<uint8_t>{});
        bool same = block.name == pages[i]->name && bytes.size() == PageLength(*pages[i]);
        for (uint32_t at = 0; same && at < bytes.size(); ++at)
            same = bytes[at] == chip.Peek(static_cast<uint16_t>(pages[i]->first + at));
        if (!same) {
            why = "block " + block.name + " is not the chip's";
            return false;
        }
    }
    return true;
}

bench::RunResult SaveOnBench(bench::Board& board, const std::string& path) {
    std::filesystem::remove(path);
    return bench::RunProgram(board, KavrinMain, {"kavrin", "/idx", "ff2c", "/s", path});
}

TEST(SavePages, OnTheBenchTheFileHoldsTheChip) {
    for (uint16_t chipId : {uint16_t{0x4F85}, uint16_t{0x7B52}, uint16_t{0x0C51}}) {
        SCOPED_TRACE(testing::Message() << std::hex << chipId);
        auto board = PatternBoard(chipId);
        const std::string path = TempPath("bench.txt");
        bench::RunResult result = SaveOnBench(*board, path);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "Save to " + path + "\n");
        std::string why;
        EXPECT_TRUE(FileHoldsTheChip(board->Ec(), path, false, why)) << why;
        EXPECT_TRUE(board->Problems().empty());
        std::filesystem::remove(path);
    }
}

// The invariants of a save under a fault: status 0 only when the file holds the chip; a failed
// run says why; a file left in place never holds a page built from bad bytes unless its block
// says so. (A file equal to the clean run's, which was checked against the chip, holds it.)
std::vector<bench::Invariant> SaveInvariants(const std::string& path) {
    auto clean = std::make_shared<std::string>();
    auto holds = [path, clean](bench::Board& board, bool unreadAllowed, std::string& why) {
        std::string text = ReadWholeFile(path);
        if (!clean->empty() && text == *clean) return true;
        if (!FileHoldsTheChip(board.Ec(), path, unreadAllowed, why)) return false;
        if (clean->empty() && !unreadAllowed) *clean = text;
        return true;
    };
    bench::Invariant noHiddenBadPage{
        "no page from bad bytes without saying so",
        [path, holds](bench::Board& board, const bench::RunResult&, const auto&, std::string& why) {
            return !FileExists(path) || holds(board, true, why);
        }};
    auto holdsTheChip = [holds](bench::Board& board, const bench::RunResult&) {
        std::string why;
        return holds(board, false, why);
    };
    return {bench::NoHang(), bench::SuccessOnlyIf("the file holds the chip", holdsTheChip),
            bench::FailureSaysWhy("Save to"), noHiddenBadPage};
}

bench::SweepReport SweepSave(uint16_t chipId, uint64_t maxSteps, const std::string& path) {
    bench::SweepFlow flow;
    flow.makeBoard = [chipId] { return PatternBoard(chipId); };
    flow.run = [path](bench::Board& board) { return SaveOnBench(board, path); };
    flow.invariants = SaveInvariants(path);
    bench::SweepConfig config;
    config.classes = {bench::OpClass::PortRead, bench::OpClass::PortWrite};
    config.actions = {bench::FaultAction::Corrupt, bench::FaultAction::Drop,
                      bench::FaultAction::StopAnswering};
    config.maxSteps = maxSteps;
    bench::SweepReport report = bench::RunFaultSweep(flow, config);
    std::filesystem::remove(path);
    return report;
}

// A C51's eight pages of 128 bytes: a short save, every step.
TEST(SavePagesFaultSweep, ShortSaveAtEveryStep) {
    bench::SweepReport report = SweepSave(0x0C51, 0, TempPath("sweep_short.txt"));
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GT(report.runs, 10000u);
}

// A 4F85's 27 pages, 26 KiB, at sampled steps through every page.
TEST(SavePagesFaultSweep, LongSaveAtSampledSteps) {
    bench::SweepReport report = SweepSave(0x4F85, 40, TempPath("sweep_long.txt"));
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GT(report.runs, 200u);
}

}  // namespace
