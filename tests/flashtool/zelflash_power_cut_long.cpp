// Whole-flash zelflash updates with /fix cut by a power loss at three steps of every phase (at most
// 60 cuts): the 128 KiB of an MX25L1005 behind a 5D10 and of a 4F85's embedded flash. A second
// run of the same command on what the cut left completes the update, and the UPM word reads FFFF
// after a cut only on a whole image, but for the cuts no tool can help (counted).
#include <gtest/gtest.h>

#include "tests/flashtool/power_cut_flows.h"

namespace {

constexpr bench::PowerCutConfig kDeep{.perPhase = 3, .maxSteps = 60};

TEST(ZelflashPowerCutLong, ASecondRunCompletesACutWholeUpdate) {
    const test::FlashTarget targets[] = {test::Named(test::SpiTargets(), "MX25L1005"),
                                         test::Named(test::EmbeddedTargets(), "4f85")};
    for (const test::FlashTarget& t : targets) {
        SCOPED_TRACE(t.name);
        bench::PowerCutReport report =
            test::SweepCutUpdate({t, t.size, true}, "cut_whole.bin", kDeep, true);
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
        EXPECT_GE(report.runs, 40u) << report.Summary();
    }
}

}  // namespace
