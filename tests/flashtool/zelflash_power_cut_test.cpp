// zelflash updates with /fix cut by a power loss at the first step of every phase: the
// connection, the UPM word set to AAAA, each chunk's erase and program, the verify, the word set
// to FFFF. A second run of the same command on what the cut left completes the update. Short
// regions that hold the UPM word's sector; the whole flashes are swept under the long label.
#include <gtest/gtest.h>

#include "tests/flashtool/power_cut_flows.h"

namespace {

using test::CutUpdate;

CutUpdate SpiUpdate() {
    return {test::Named(test::SpiTargets(), "W25X80"), 0x2000, true};
}

CutUpdate EmbeddedUpdate() {
    return {test::Named(test::EmbeddedTargets(), "4f85"), 0x1000, true};
}

TEST(ZelflashPowerCut, ASecondRunCompletesACutSpiUpdate) {
    bench::PowerCutReport report = test::SweepCutUpdate(SpiUpdate(), "cut_spi.bin", {.perPhase = 1});
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GE(report.phaseStarts.size(), 8u) << report.Summary();
}

TEST(ZelflashPowerCut, ASecondRunCompletesACutEmbeddedUpdate) {
    bench::PowerCutReport report =
        test::SweepCutUpdate(EmbeddedUpdate(), "cut_ebd.bin", {.perPhase = 1});
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GE(report.phaseStarts.size(), 8u) << report.Summary();
}

// 0xFFFF, the word's "done", is also what an erase leaves. The word is set to AAAA by programming
// alone, and the update's chunk that holds it erases the word's sector last and programs the
// word's page first; so a cut leaves the word reading FFFF over a flash that holds neither image
// only in the erase of its sector (and the program of the word that follows it) and in the FFFF
// step, from its erase to the end of its write: those cuts are excused and counted.
TEST(ZelflashPowerCut, UpmWordSaysDoneOnlyOnAWholeImage) {
    for (const CutUpdate& u : {SpiUpdate(), EmbeddedUpdate()}) {
        SCOPED_TRACE(u.target.name);
        bench::PowerCutReport report =
            test::SweepCutUpdate(u, "cut_upm.bin", {.perPhase = 4}, true);
        EXPECT_TRUE(report.failures.empty()) << report.Summary(40);
    }
}

}  // namespace
