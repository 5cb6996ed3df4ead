// zelflash checks the image files before the flash is touched: through the bootstrap code of a
// 4F85 the normal code's header and checksum, which the code itself checks only once the image
// is written, and on every engine a file shorter than its region, which is written in part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/models/bootstrap_code.h"
#include "bench/models/bootstrap_image.h"
#include "bench/models/ec_programs.h"
#include "tests/flashtool/program_files.h"

namespace {

using test::Has;
using test::RunOn;
using test::WriteFile;

const test::FlashTarget& BscTarget() {
    static const test::FlashTarget t = test::RamBufferTargets()[1];
    return t;
}

// Commands that erase or program the flash, as the bootstrap code took them.
size_t FlashChanges(bench::Board& board) {
    const auto& log = board.Ec().FindRegisters<bench::BootstrapCode>()->Buffers().Log();
    return std::count_if(log.begin(), log.end(), [](const bench::RamBuffers::Record& r) {
        return r.command.command == bench::BootstrapCode::kCmdEraseSector ||
               r.command.command == bench::BootstrapCode::kCmdProgramPage;
    });
}

void PutLe32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 4F85 whose flash holds the bootstrap code and an older sealed normal code.
void MakeBoard(bench::Board& board) {
    const test::FlashTarget& t = BscTarget();
    t.make(board);
    std::vector<uint8_t> flash = t.contents(board);
    const std::vector<uint8_t> old = test::SealedImage(t.size, 0x5A);
    std::copy(old.begin() + bench::kNormalCodeBase, old.end(),
              flash.begin() + bench::kNormalCodeBase);
    t.load(board, flash);
}

struct ImageCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;  // applied to a sealed whole image
    const char* refusal;                               // the line printed, or none: written
};

// A bad image is refused with one line and status 1 before the bootstrap code erases or programs
// anything: the flash holds what it held, the EC runs its firmware. A good one is written.
TEST(Zelflash, TheBootstrapCodesChecksRunOnTheImageBeforeTheFlash) {
    const uint32_t size = BscTarget().size;
    const ImageCase cases[] = {
        {"good", [](std::vector<uint8_t>&) {}, nullptr},
        {"no signature", [](std::vector<uint8_t>& b) { b[0x1043] = 'X'; }, "No normal code header"},
        {"length too short", [](std::vector<uint8_t>& b) { PutLe32(b, 0x1044, 0x49); },
         "No normal code header"},
        {"length past the flash",
         [size](std::vector<uint8_t>& b) { PutLe32(b, 0x1044, size - 0x1000 + 1); },
         "No normal code header"},
        {"a code byte", [](std::vector<uint8_t>& b) { b[0x5000] ^= 0x01; }, "Bad checksum"},
        {"the last code byte", [size](std::vector<uint8_t>& b) { b[size - 1] ^= 0x80; },
         "Bad checksum"},
        {"the checksum", [](std::vector<uint8_t>& b) { b[0x1049] ^= 0x10; }, "Bad checksum"},
        // Bytes before the normal code and outside its length are not summed.
        {"a bootstrap code byte", [](std::vector<uint8_t>& b) { b[0x0800] ^= 0x01; }, nullptr},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Board board;
        MakeBoard(board);
        const std::vector<uint8_t> before = BscTarget().contents(board);
        std::vector<uint8_t> image = test::SealedImage(size, 0x21);
        c.spoil(image);
        const std::string img = WriteFile("bsc_check.bin", image);
        bench::RunResult r = RunOn(board, BscTarget(), {"/w", img, "/v"});
        EXPECT_TRUE(bench::LeftSafe(board.Ec())) << bench::UnsafeState(board.Ec())[0];
        if (!c.refusal) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_GT(FlashChanges(board), 0u);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.output, std::string(c.refusal) + " in " + img)) << r.output;
        EXPECT_FALSE(Has(r.output, "Update : ")) << r.output;
        EXPECT_EQ(FlashChanges(board), 0u);
        EXPECT_TRUE(BscTarget().contents(board) == before);
        std::remove(img.c_str());
    }
}

// The image of the normal code in two files is checked whole; where the files leave part of what
// the bootstrap code sums to the flash (a region short of the code's end, a protected block), the
// check is the code's own after the write.
TEST(Zelflash, TheNormalCodeIsCheckedAcrossFilesAndLeftToTheCodeWhereTheFlashKeepsPart) {
    struct Case {
        const char* name;
        uint32_t spoilAt;  // a byte of the image flipped, or 0
        std::vector<std::string> regions;  // {file a: 0 to ffff, file b: 10000 to the end} or less
        bool refused;
    };
    const Case cases[] = {
        {"two files", 0, {"/w0", "A", "0", "ffff", "/w1", "B", "10000", "1ffff"}, false},
        {"a bad sum in the second file", 0x18000,
         {"/w0", "A", "0", "ffff", "/w1", "B", "10000", "1ffff"}, true},
        {"the second file left out", 0x18000, {"/w0", "A", "0", "ffff"}, false},
        {"a protected block in the code", 0x18000,
         {"/w0", "A", "0", "ffff", "/w1", "B", "10000", "1ffff", "/p0", "18000", "18fff"}, false},
    };
    const uint32_t size = BscTarget().size;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Board board;
        MakeBoard(board);
        std::vector<uint8_t> image = test::SealedImage(size, 0x33);
        if (c.spoilAt) image[c.spoilAt] ^= 0x04;
        const std::string a =
            WriteFile("bsc_a.bin", std::vector<uint8_t>(image.begin(), image.begin() + 0x10000));
        const std::string b =
            WriteFile("bsc_b.bin", std::vector<uint8_t>(image.begin() + 0x10000, image.end()));
        std::vector<std::string> words = c.regions;
        std::replace(words.begin(), words.end(), std::string("A"), a);
        std::replace(words.begin(), words.end(), std::string("B"), b);
        bench::RunResult r = RunOn(board, BscTarget(), words);
        EXPECT_EQ(r.status, c.refused ? 1 : 0) << r.output;
        EXPECT_EQ(Has(r.output, "Bad checksum in " + a), c.refused) << r.output;
        EXPECT_EQ(FlashChanges(board) == 0, c.refused);
        std::remove(a.c_str());
        std::remove(b.c_str());
    }
}

// A file shorter than its region: one line says how far the update reaches, and the job goes on.
// A file that fills its region says nothing; /silent quiets the line.
TEST(Zelflash, AShortImageSaysHowMuchOfTheFlashItWrites) {
    struct Case {
        uint32_t length;
        std::vector<std::string> words;  // "F" is the file
        const char* line;                // after "Size of <file> is ", or none
    };
    const Case cases[] = {
        {0x8000, {"/w", "F"}, "0x8000: only 0x0~0x7FFF of region 0x0~0x1FFFF will be written.\n"},
        {0x180, {"/w0", "F", "1000", "1fff"},
         "0x180: only 0x1000~0x117F of region 0x1000~0x1FFF will be written.\n"},
        {0x1000, {"/w0", "F", "1000", "1fff"}, nullptr},
        {0x8000, {"/w", "F", "/silent"}, nullptr},
    };
    const test::FlashTarget t = test::EmbeddedTargets()[1];  // 4F85
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        bench::Board board;
        t.make(board);
        const std::vector<uint8_t> image = test::Image(c.length, 0x17);
        const std::string img = WriteFile("short.bin", image);
        std::vector<std::string> words = c.words;
        std::replace(words.begin(), words.end(), std::string("F"), img);
        bench::RunResult r = RunOn(board, t, words);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(Has(r.output, "Size of " + img + " is "), c.line != nullptr) << r.output;
        if (c.line) {
            EXPECT_TRUE(Has(r.output, "Size of " + img + " is " + c.line)) << r.output;
        }
        const std::vector<uint8_t> flash = t.contents(board);
        const uint32_t start = words[0] == "/w" ? 0 : 0x1000;
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + start));
        std::remove(img.c_str());
    }
}

}  // namespace
