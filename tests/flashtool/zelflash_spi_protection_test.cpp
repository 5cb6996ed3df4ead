// zelflash on an SPI part whose board holds WP# low: its status register ignores the unprotect's
// write, so a part that came protected stays so and the run fails before any erase, naming the
// part; the same part unprotected, or protected with WP# free, takes the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/harness/program_run.h"
#include "bench/models/spi_flash.h"
#include "bench/models/spi_host.h"
#include "flashtool/zelflash_main.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/flashtool/program_files.h"

namespace {

using test::Count;
using test::Has;

bench::SpiFlash& FlashOf(bench::Board& board) {
    return *board.Ec().FindRegisters<bench::SpiHost>()->Flash();
}

// Erases and programs the part was sent, carried out or not.
size_t ErasesAndPrograms(const bench::SpiFlash& flash) {
    const uint8_t ops[] = {flash.Part().sectorErase, flash.Part().chipErase,
                           bench::SpiFlash::kOpProgram, bench::SpiFlash::kOpAaiByte,
                           bench::SpiFlash::kOpAaiWord};
    return std::count_if(flash.Log().begin(), flash.Log().end(), [&](const auto& t) {
        return std::find(std::begin(ops), std::end(ops), t.opcode) != std::end(ops);
    });
}

TEST(Zelflash, AWriteProtectedSpiPartFailsBeforeAnyErase) {
    struct Case {
        std::string part;  // the board file's spi-flash line after the name
        std::string name;
        bool held;  // its protection stays
    };
    const Case cases[] = {
        {"EF3014 1024 20 C7 page protected wp", "W25X80", true},
        {"BF258E 1024 20 60 aai-word ewsr protected wp", "SST25VF080B", true},
        {"BF80 1024 20 60 aai-byte ewsr protected wp", "SST25LF080A", true},
        // WP# held with nothing protected, or protection WP# does not hold: the image goes in.
        {"EF3014 1024 20 C7 page wp", "W25X80", false},
        {"BF258E 1024 20 60 aai-word ewsr protected", "SST25VF080B", false},
    };
    const std::vector<uint8_t> image = test::Image(0x1000, 0x21);
    const std::string img = test::WriteFile("wp.bin", image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.part);
        std::string error;
        std::unique_ptr<bench::Board> board = bench::ParseBoardText(
            "5d10\nspi-flash " + c.name + " " + c.part + "\n", "wp.board", error);
        ASSERT_NE(board, nullptr) << error;
        bench::SpiFlash& flash = FlashOf(*board);
        const std::vector<uint8_t> old = test::Image(flash.Size(), 0x5C);
        flash.Load(0, old);
        bench::RunResult r = bench::RunProgram(
            *board, ZelflashMain, {"zelflash", "/idx", "ff2c", "/w0", img, "0", "fff"});
        if (!c.held) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.Contents().begin()));
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(Count(r.output, "SPI flash " + c.name + ": write protection is on"), 1u)
            << r.output;
        EXPECT_FALSE(Has(r.output, "Time = ")) << r.output;
        EXPECT_TRUE(flash.Contents() == old);
        EXPECT_EQ(ErasesAndPrograms(flash), 0u);
    }
    std::remove(img.c_str());
}

}  // namespace
