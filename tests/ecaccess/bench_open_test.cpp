// Opening index I/O on a simulated board under each profile: every preset chip, hidden IDs,
// plain memory and a wrong base.
#include <gtest/gtest.h>

#include "bench/harness/board.h"
#include "bench/harness/output_capture.h"
#include "ecaccess/ec_connection.h"
#include "tests/ecaccess/access_profiles.h"
#include "tests/support/open_connections.h"

namespace {

struct OpenProfile : ectest::ProfileValue {
    // The family whose own ID registers this profile does not look for: its chips open as chip
    // ID 0xFFFF, revision 0xFF (what the common registers read there).
    ChipFamily readAsAllOnes;
};

// Each profile misses a different family. A 7C7x chip under the first row, or a C5x chip under the
// second, still opens, but with the all-ones ID instead of its own.
const OpenProfile kOpenProfiles[] = {
    {{ectest::kKavrin}, ChipFamily::F7C7x},
    {{ectest::kZelflash}, ChipFamily::C5x},
};

using BenchOpen = ectest::ProfileTest<OpenProfile>;

TEST_P(BenchOpen, EveryPresetChipOpens) {
    for (uint16_t chipId : bench::EcChip::PresetIds()) {
        SCOPED_TRACE(testing::Message() << std::hex << chipId);
        ResetEcAccessState(*Access());
        bench::Board board;
        bench::EcChip* chip = board.AddIndexedEc(chipId);
        ASSERT_NE(chip, nullptr);
        board.Install();
        bench::OutputCapture out;
        EcConnection* conn = test::OpenIndexIo();
        ASSERT_NE(conn, nullptr) << out.Text();
        bool allOnes = FamilyOf(chipId) == GetParam().readAsAllOnes;
        EXPECT_EQ(conn->chipId, allOnes ? 0xFFFF : chip->ChipId());
        EXPECT_EQ(conn->chipRev, allOnes ? 0xFF : chip->Revision());
        CloseConnection(conn);
        EXPECT_EQ(out.Text(), "");
    }
}

TEST_P(BenchOpen, HiddenIdIsReadAndTheHidingBitsComeBack) {
    bench::Board board;
    bench::EcChip* chip = board.AddIndexedEc(0x4F85);
    ASSERT_NE(chip, nullptr);
    chip->Poke(bench::EcChip::kRegIdHide, 0x07);
    board.Install();
    EcConnection* conn = test::OpenIndexIo();
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->chipId, 0x4F85);
    EXPECT_EQ(chip->Peek(bench::EcChip::kRegIdHide), 0x07);
    EXPECT_TRUE(chip->IdHidden());
}

TEST_P(BenchOpen, PlainMemoryAndAWrongBaseAreRefused) {
    struct Case {
        const char* name;
        bool plain;
        uint16_t base;
    };
    for (Case c : {Case{"plain memory", true, 0xFF2C}, Case{"nothing at the base", false, 0x2E}}) {
        SCOPED_TRACE(c.name);
        ResetEcAccessState(*Access());
        bench::Board board;
        if (c.plain) board.AddPlainWindow();
        if (!c.plain) board.AddIndexedEc(0x4F85);
        board.Install();
        bench::OutputCapture out;
        EXPECT_EQ(test::OpenIndexIo(c.base), nullptr);
        EXPECT_EQ(out.Text(), "Bad index I/O base for EC.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, BenchOpen, testing::ValuesIn(kOpenProfiles),
                         ectest::ProfileName());

}  // namespace
