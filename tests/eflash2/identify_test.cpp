// gorvi /id: the identification of each eflash size shown as two lines, and the eflash untouched:
// nothing erased, programmed or read from the array, eflash mode left once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eflash2/gorvi_state.h"
#include "gorvi_bench.h"

namespace {

using gorvi_test::ExpectCleanTraffic;
using gorvi_test::GorviBench;
using gorvi_test::TestImage;

TEST(GorviIdentify, ShowsTheEflashIdAndSizeAndTouchesNothing) {
    const struct {
        uint32_t size;
        std::vector<std::string> args;
        const char* lines;
    } cases[] = {
        {0x20000, {"/id"}, "eflash_id: FF FF C9 FF\neflash_size: 0x20000\n"},
        {0x30000, {"/ID", "/686C"}, "eflash_id: FF FF C9 FF\neflash_size: 0x30000\n"},
        {0x40000, {"/identify", "/debug"}, "eflash_id: FF FF C9 FF\neflash_size: 0x40000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        GorviBench b(c.size);
        const auto image = TestImage(c.size);
        b.Eflash().Load(0, image);
        ASSERT_EQ(b.Run(c.args), 0) << b.Output();
        EXPECT_NE(b.Output().find(c.lines), std::string::npos) << b.Output();
        EXPECT_EQ(b.Eflash().Contents(), image);
        const auto& count = b.Eflash().Count();
        EXPECT_EQ(count.erases + count.wordPrograms + count.bytesRead + count.refused, 0u);
        EXPECT_EQ(b.Ec().EnterCount(), 1);
        EXPECT_EQ(b.Ec().LeaveCount(), 1);
        EXPECT_EQ(b.Ec().ResetCount(), 0);
        EXPECT_FALSE(b.Ec().ShutDown());
        ExpectCleanTraffic(b);
        // The record a result line is made from.
        const gorvi::EflashIdentity& id = gorvi::state.identity;
        EXPECT_TRUE(id.sizeKnown && id.idKnown);
        EXPECT_EQ(id.geometry.size, c.size);
        EXPECT_EQ(id.id[2], 0xC9);
    }
}

// /id stops after the identification, so a job beside it would silently not run.
TEST(GorviIdentify, AJobBesideItIsRefusedBeforeThePorts) {
    for (const char* job : {"/u", "/d", "/er_eflash", "/r", "/s", "/swdt"}) {
        GorviBench b;
        EXPECT_EQ(b.Run({"/id", job, "ec.bin"}), 1) << job;
        EXPECT_EQ(b.Output(),
                  "\n ERROR: /id only shows the identification, give it without /u, /d, "
                  "/er_eflash, /r, /s and /swdt . Aborting.\n")
            << job;
        EXPECT_EQ(b.Board().Bus().Counters().Total(), 0u) << job;
    }
}

}  // namespace
