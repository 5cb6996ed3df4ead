// A gorvi update of two blocks cut by a power loss at the first step of every phase; the whole
// eflash is swept under the long label.
#include <gtest/gtest.h>
#include <unistd.h>

#include "power_cut_flows.h"

namespace {

TEST(GorviPowerCut, ASecondRunCompletesACutUpdate) {
    const std::string file =
        ::testing::TempDir() + "gorvi_cut_" + std::to_string(::getpid()) + ".bin";
    bench::PowerCutReport report = gorvi_test::SweepCutUpdate(2048, file, {.perPhase = 1});
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GE(report.phaseStarts.size(), 9u) << report.Summary();
}

}  // namespace
