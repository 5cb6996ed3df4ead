// A gorvi update of the whole 128 KiB eflash cut by a power loss at three steps of every phase (at
// most 60 cuts); a second run of the same command completes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "power_cut_flows.h"

namespace {

TEST(GorviPowerCutLong, ASecondRunCompletesACutWholeUpdate) {
    const std::string file =
        ::testing::TempDir() + "gorvi_cut_whole_" + std::to_string(::getpid()) + ".bin";
    bench::PowerCutReport report = gorvi_test::SweepCutUpdate(
        bench::EflashModel::k128K, file, {.perPhase = 3, .maxSteps = 60});
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GE(report.runs, 40u) << report.Summary();
}

}  // namespace
