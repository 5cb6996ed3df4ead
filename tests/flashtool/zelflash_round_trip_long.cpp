// Every embedded-flash family and every built-in SPI part written, verified and dumped whole
// through the command line, each image given back exactly by later runs.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/flashtool/program_files.h"

namespace {

using test::ReadFile;
using test::RunOn;
using test::TempPath;
using test::WriteFile;

std::vector<test::FlashTarget> AllTargets() {
    std::vector<test::FlashTarget> all = test::EmbeddedTargets();
    for (test::FlashTarget& t : test::SpiTargets())
        all.push_back(std::move(t));
    return all;
}

// A success the tool reports means the flash holds the image: written and verified in one run,
// then verified and dumped by later runs that start from what the flash keeps.
class EachTarget : public ::testing::TestWithParam<size_t> {};

TEST_P(EachTarget, WritesVerifiesAndDumps) {
    {
        const test::FlashTarget t = AllTargets()[GetParam()];
        bench::Board board;
        t.make(board);
        const std::vector<uint8_t> image = test::Image(t.size, 0x5A);
        const std::string img = WriteFile("img.bin", image);
        const std::string out = TempPath("out.bin");
        std::remove(out.c_str());

        bench::RunResult update = RunOn(board, t, {"/w", img, "/v"});
        EXPECT_EQ(update.status, 0) << update.output;
        EXPECT_TRUE(test::Has(update.output, "Time = ")) << update.output;
        EXPECT_TRUE(t.contents(board) == image);

        bench::RunResult verify = RunOn(board, t, {"/v", img});
        EXPECT_EQ(verify.status, 0) << verify.output;
        bench::RunResult dump = RunOn(board, t, {"/d", out});
        EXPECT_EQ(dump.status, 0) << dump.output;
        EXPECT_TRUE(ReadFile(out) == image);
        EXPECT_EQ(board.Problems(), std::vector<std::string>{});
        std::remove(img.c_str());
        std::remove(out.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Zelflash, EachTarget, ::testing::Range<size_t>(0, AllTargets().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             std::string name = AllTargets()[param.param].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
