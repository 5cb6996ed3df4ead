// Opening index I/O on a simulated board: every preset chip, hidden IDs, plain memory and a
// disturbed bus.
#include <gtest/gtest.h>

#include "bench/harness/board.h"
#include "bench/harness/output_capture.h"
#include "ecaccess/ec_connection.h"

namespace {

class BenchOpen : public ::testing::Test {
  protected:
    void SetUp() override { ResetEcAccessState(); }
    void TearDown() override { ResetEcAccessState(); }

    static EcConnection* OpenIdx(uint16_t base = bench::IndexWindow::kDefaultBase) {
        ConnConfig config{};
        config.indexBase = base;
        return OpenConnection(_CONN_IDX, config);
    }
};

// The flash tool reads no C5x ID registers, and the console no 7C7x ones.
bool HasIdPath(uint16_t chipId) {
#if ECACCESS_FOR_ZELFLASH
    return FamilyOf(chipId) != ChipFamily::C5x;
#else
    return FamilyOf(chipId) != ChipFamily::F7C7x;
#endif
}

TEST_F(BenchOpen, EveryPresetChipReadsAsItself) {
    for (uint16_t chipId : bench::EcChip::PresetIds()) {
        if (!HasIdPath(chipId)) continue;
        SCOPED_TRACE(testing::Message() << std::hex << chipId);
        ResetEcAccessState();
        bench::Board board;
        bench::EcChip* chip = board.AddIndexedEc(chipId);
        ASSERT_NE(chip, nullptr);
        board.Install();
        bench::OutputCapture out;
        EcConnection* conn = OpenIdx();
        ASSERT_NE(conn, nullptr) << out.Text();
        EXPECT_EQ(conn->chipId, chip->ChipId());
        EXPECT_EQ(conn->chipRev, chip->Revision());
        CloseConnection(conn);
        EXPECT_EQ(out.Text(), "");
    }
}

TEST_F(BenchOpen, HiddenIdIsReadAndTheHidingBitsComeBack) {
    bench::Board board;
    bench::EcChip* chip = board.AddIndexedEc(0x4F85);
    ASSERT_NE(chip, nullptr);
    chip->Poke(bench::EcChip::kRegIdHide, 0x07);
    board.Install();
    EcConnection* conn = OpenIdx();
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->chipId, 0x4F85);
    EXPECT_EQ(chip->Peek(bench::EcChip::kRegIdHide), 0x07);
    EXPECT_TRUE(chip->IdHidden());
}

TEST_F(BenchOpen, PlainMemoryAndAWrongBaseAreRefused) {
    struct Case {
        const char* name;
        bool plain;
        uint16_t base;
    };
    for (Case c : {Case{"plain memory", true, 0xFF2C}, Case{"nothing at the base", false, 0x2E}}) {
        SCOPED_TRACE(c.name);
        ResetEcAccessState();
        bench::Board board;
        if (c.plain) board.AddPlainWindow();
        if (!c.plain) board.AddIndexedEc(0x4F85);
        board.Install();
        bench::OutputCapture out;
        EXPECT_EQ(OpenIdx(c.base), nullptr);
        EXPECT_EQ(out.Text(), "Bad index I/O base for EC.\n");
    }
}

TEST_F(BenchOpen, ACorruptedIdReadIsCaught) {
    bench::Board board;
    board.AddIndexedEc(0x4F85);
    // The 0xFF1F read of the second pass (the chip's first 0xFF1F read is the first pass).
    board.Faults().Add(
        bench::Fault{bench::OpClass::EcRead, 2, bench::FaultAction::Corrupt, 0x01, 0xFF1F, 0xFF1F});
    board.Install();
    bench::OutputCapture out;
    EXPECT_EQ(OpenIdx(), nullptr);
    EXPECT_EQ(out.Text(), "Chip ID read is unstable (4F85, then 4F84).\n");
}

}  // namespace
