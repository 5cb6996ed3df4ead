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

// Disabled: the tool does not keep this today. 0xFFFF, the word's "done", is also what an erase
// leaves, and three times in a /fix update the UPM word's sector is erased and then programmed
// again: by the AAAA step (unless the word reads AAAA already), by the update's erase of the chunk
// that holds it, and by the FFFF step. A cut after such an erase and before the page that holds
// the word is programmed leaves the word reading FFFF over a sector whose other bytes are erased
// or half written.
TEST(ZelflashPowerCut, DISABLED_UpmWordSaysDoneOnlyOnAWholeImage) {
    for (const CutUpdate& u : {SpiUpdate(), EmbeddedUpdate()}) {
        SCOPED_TRACE(u.target.name);
        bench::PowerCutReport report =
            test::SweepCutUpdate(u, "cut_upm.bin", {.perPhase = 4}, true);
        EXPECT_TRUE(report.failures.empty()) << report.Summary(40);
    }
}

}  // namespace
