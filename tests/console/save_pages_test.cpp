// Saving all pages: the block format, the fake chips' files against expected files, pages above
// 0xFFFF, a page whose read fails, one read per page, the file written in place only when complete,
// and the save on the bench under a fault at every step of a short run and at sampled steps of a
// long one.
#include "console/save_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/fault_reach.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/left_files.h"
#include "bench/harness/output_capture.h"
#include "bench/harness/program_run.h"
#include "console/kavrin_access.h"
#include "console/kavrin_main.h"
#include "console/page_block.h"
#include "console/page_layout.h"
#include "tests/console/memory_chip.h"
#include "tests/console/pattern_board.h"
#include "tests/console/saved_pages.h"
#include "tests/support/temp_path.h"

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
    return test::TempPath("save_pages", name);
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
        {0x7C70, 0x01, _CONN_IDX, 0},        // two pages named PWM, both saved
        {0x6E00, 0xB1, _CONN_VUX_FTSPI, 0},  // XRAM at 0x20000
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

// A 6E0x's XRAM lies at 0x20000-0x27FFF. A connection that passes on only the low 16 bits of an
// address would read registers 0x0000-0x7FFF in its place: the page is left out, one line says
// so, and the save still succeeds. The debug interface reaches it.
TEST(SavePages, APageBeyondTheConnectionsAddressesIsLeftOut) {
    const std::string leftOut =
        "Page XRAM at 20000-27FFF is beyond this connection's 16-bit addresses: it is left out.\n";
    struct Case {
        int32_t connType;
        bool saved;
    };
    const Case cases[] = {
        {_CONN_IDX, false},
        {_CONN_FAKE, false},
        {_CONN_VUX_FTSPI, true},
        {_CONN_VUX_FTI2C, true},
    };
    const std::string path = TempPath("xram.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connType);
        MemoryChip chip(0x6E01, 0xB1, c.connType);
        chip.At(0x0000) = 0x11;  // a register where the XRAM's low 16 bits point
        chip.At(0x20000) = 0x22;
        MemorySave save = SaveMemoryChip(chip, path);
        EXPECT_EQ(save.status, 1);
        EXPECT_EQ(save.output, c.saved ? "" : leftOut);
        std::vector<SavedBlock> blocks = Blocks(save.file);
        auto xram = std::find_if(blocks.begin(), blocks.end(),
                                 [](const SavedBlock& b) { return b.name == "XRAM"; });
        ASSERT_EQ(xram != blocks.end(), c.saved);
        if (c.saved) {
            EXPECT_EQ(xram->rows.front().addr, 0x20000u);
            EXPECT_EQ(xram->rows.front().cells.front(), "22");
            EXPECT_EQ(xram->rows.size(), 0x8000u / 16);
        }
        // Every other page is there.
        const size_t visible = VisiblePages(ChooseLayout(0x6E01, 0xB1, c.connType, 0)).size();
        EXPECT_EQ(blocks.size(), c.saved ? visible : visible - 1);
        std::filesystem::remove(path);
    }
    // The program's status is that of the save of the other pages.
    bench::Board board;
    bench::RunResult result =
        bench::RunProgram(board, KavrinMain, {"kavrin", "/fake", "6e01", "/s", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, leftOut + "Save to " + path + "\n");
    std::filesystem::remove(path);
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

// Each page is read once, whole, in table order: its FIFOs and read-to-clear status bits give up
// their bytes to that one read. Only the chip's identity is read after the pages, a byte at a
// time.
TEST(SavePages, EachPageIsReadOnce) {
    struct Read {
        uint32_t addr;
        int32_t len;
        bool operator==(const Read&) const = default;
    };
    for (uint16_t chipId : {uint16_t{0x4F85}, uint16_t{0x7B52}}) {
        SCOPED_TRACE(testing::Message() << std::hex << chipId);
        MemoryChip chip(chipId, 0x10);
        std::vector<Read> reads;
        chip.disturb = [&](int, uint32_t addr, uint8_t*, int32_t len) {
            reads.push_back({addr, len});
        };
        const std::string path = TempPath("once.txt");
        EXPECT_EQ(SaveMemoryChip(chip, path).status, 1);
        std::vector<Read> pages;
        for (const PageDef* page : VisiblePages(ChooseLayout(chipId, 0x10, _CONN_IDX, 0)))
            pages.push_back({page->first, static_cast<int32_t>(PageLength(*page))});
        ASSERT_GT(reads.size(), pages.size());
        EXPECT_EQ(std::vector<Read>(reads.begin(), reads.begin() + pages.size()), pages);
        for (size_t i = pages.size(); i < reads.size(); ++i)
            EXPECT_EQ(reads[i].len, 1);
        std::filesystem::remove(path);
    }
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

// The chip read again once the pages are in must be the one that was opened, its ID and its
// revision each: a board swapped under the clip, or a second EC answering in its place, would
// have given pages of another chip. The old file stays.
TEST(SavePages, AnotherChipAtTheEndSavesNothing) {
    struct Case {
        const char* name;
        uint16_t chipId;
        uint32_t reg;  // poked after the open
        uint8_t value;
    };
    const Case cases[] = {
        {"the ID's low byte, same revision", 0x4F85, 0xFF1F, 0x86},
        {"the ID's high byte, same revision", 0x4F85, 0xFF1E, 0x5F},
        {"a 7B5x's own ID register, same revision", 0x7B52, 0xF01D, 0x53},
        {"the revision, same ID", 0x4F85, 0xFF00, 0xA2},
    };
    const std::string path = TempPath("another.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(path, "old pages\r\n");
        MemoryChip chip(c.chipId, 0xA1);
        chip.At(c.reg) = c.value;
        MemorySave save = SaveMemoryChip(chip, path);
        EXPECT_EQ(save.status, 0);
        char line[96];
        std::snprintf(line, sizeof line,
                      "The EC no longer answers as chip %04X: %s is not saved.\n", c.chipId,
                      path.c_str());
        EXPECT_EQ(save.output, line);
        EXPECT_EQ(save.file, "old pages\r\n");
    }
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

// A byte of the file that is not the chip's.
struct Differing {
    uint16_t addr;
    uint8_t saved;
};

// The bytes in which the file at `path` differs from the chip, page by page of the chip's layout
// (a block of "??" differs in none when `unreadAllowed`); none, with `why`, when its blocks are
// not the chip's pages or not whole.
std::optional<std::vector<Differing>> Differences(bench::EcChip& chip, const std::string& path,
                                                  bool unreadAllowed, std::string& why) {
    auto blocks = ParseSavedPages(ReadWholeFile(path), &why);
    if (!blocks) return std::nullopt;
    std::vector<const PageDef*> pages =
        VisiblePages(ChooseLayout(chip.ChipId(), chip.Revision(), _CONN_IDX, 0));
    if (blocks->size() != pages.size()) {
        why = std::to_string(blocks->size()) + " blocks for " + std::to_string(pages.size());
        return std::nullopt;
    }
    std::vector<Differing> differing;
    for (size_t i = 0; i < pages.size(); ++i) {
        const SavedBlock& block = (*blocks)[i];
        if (unreadAllowed && block.Unread()) continue;
        std::vector<uint8_t> bytes = block.Bytes().value_or(std::vector<uint8_t>{});
        if (block.name != pages[i]->name || bytes.size() != PageLength(*pages[i])) {
            why = "block " + block.name + " is not the chip's";
            return std::nullopt;
        }
        for (uint32_t at = 0; at < bytes.size(); ++at) {
            const auto addr = static_cast<uint16_t>(pages[i]->first + at);
            if (bytes[at] != chip.Peek(addr)) differing.push_back({addr, bytes[at]});
        }
    }
    return differing;
}

// Whether the file at `path` holds, for every page of the chip's layout, either the chip's bytes
// or (when `unreadAllowed`) a block of "??"; `why` says what differs.
bool FileHoldsTheChip(bench::EcChip& chip, const std::string& path, bool unreadAllowed,
                      std::string& why) {
    auto differing = Differences(chip, path, unreadAllowed, why);
    if (!differing) return false;
    if (differing->empty()) return true;
    char text[64];
    std::snprintf(text, sizeof text, "%zu bytes are not the chip's, the first at %04X",
                  differing->size(), differing->front().addr);
    why = text;
    return false;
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

// What a save cannot see: one read of the index window takes whatever byte comes back, so a data
// byte that the fault garbled or lost on its way, or a read that a lost or garbled address byte
// sent to another register, is saved as it came. A file is excused when every byte in which it
// differs from the chip is such a read, holding what the tool got there.
bool OnlyUnseenReadsDiffer(bench::Board& board, const bench::FaultReach& reach,
                           const std::string& path, std::string& what) {
    // A window that stopped answering reads 0xFF whatever was meant: the save must see that.
    if (reach.Silenced()) return false;
    auto differing = Differences(board.Ec(), path, true, what);
    if (!differing || differing->empty()) return false;
    for (const Differing& d : *differing) {
        auto got = [&d](const bench::Reached& a) {
            return !a.write && a.meant == d.addr && a.value == d.saved;
        };
        if (std::none_of(reach.Accesses().begin(), reach.Accesses().end(), got)) return false;
    }
    char text[96];
    std::snprintf(text, sizeof text,
                  "%zu bytes saved as the window gave them, the first %02X at %04X",
                  differing->size(), differing->front().saved, differing->front().addr);
    what = text;
    return true;
}

bench::SweepReport SweepSave(uint16_t chipId, uint64_t maxSteps, const std::string& path) {
    bench::ReachSlot reach = std::make_shared<std::unique_ptr<bench::FaultReach>>();
    bench::SweepFlow flow;
    flow.makeBoard = [chipId, reach] {
        auto board = PatternBoard(chipId);
        *reach = std::make_unique<bench::FaultReach>(*board);
        board->Bus().SetTrace([r = reach->get()](const bench::PortEvent& e) { r->See(e); });
        return board;
    };
    flow.run = [path](bench::Board& board) { return SaveOnBench(board, path); };
    flow.invariants = SaveInvariants(path);
    flow.excuses = {{"bytes saved as the window gave them",
                     {"status 0 only if the file holds the chip",
                      "no page from bad bytes without saying so"},
                     [path, reach](bench::Board& board, const bench::RunResult&,
                                   const bench::Fault&, std::string& what) {
                         return OnlyUnseenReadsDiffer(board, **reach, path, what);
                     }}};
    bench::SweepConfig config;
    config.classes = {bench::OpClass::PortRead, bench::OpClass::PortWrite};
    config.actions = {bench::FaultAction::Corrupt, bench::FaultAction::Drop,
                      bench::FaultAction::StopAnswering};
    config.maxSteps = maxSteps;
    bench::SweepReport report = bench::RunFaultSweep(flow, config);
    std::filesystem::remove(path);
    return report;
}

// The faulted runs whose file the sweep excused: each is a read the window garbled, lost or sent
// elsewhere, which one read of a page cannot see. They are counted in the summary and in the
// test's record, and none is a window gone silent, which the chip's identity read after the
// pages does see.
void ExpectExcusedOnlyUnseenReads(const bench::SweepReport& report) {
    ::testing::Test::RecordProperty("excused", static_cast<int>(report.excused.size()));
    std::printf("%s", report.Summary(0).c_str());
    for (const bench::SweepExcuse& e : report.excused)
        EXPECT_NE(e.fault.action, bench::FaultAction::StopAnswering) << e.fault.Describe();
}

// A C51's eight pages of 128 bytes: a short save, every step.
TEST(SavePagesFaultSweep, ShortSaveAtEveryStep) {
    bench::SweepReport report = SweepSave(0x0C51, 0, TempPath("sweep_short.txt"));
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    if (!bench::SweepsSampled()) {
        EXPECT_GT(report.runs, 6000u);
    }
    EXPECT_FALSE(report.excused.empty());
    ExpectExcusedOnlyUnseenReads(report);
}

// A 4F85's 27 pages, 26 KiB, at sampled steps through every page.
TEST(SavePagesFaultSweep, LongSaveAtSampledSteps) {
    bench::SweepReport report = SweepSave(0x4F85, 40, TempPath("sweep_long.txt"));
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GT(report.runs, 200u);
    ExpectExcusedOnlyUnseenReads(report);
}

}  // namespace
