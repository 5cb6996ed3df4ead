#include "bench/models/ec_chip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "tests/bench/window_access.h"

namespace bench {
namespace {

using testing::WindowRead;
using testing::WindowWrite;

constexpr uint16_t kBase = IndexWindow::kDefaultBase;

struct IdCase {
    uint16_t chipId;
    uint16_t idHigh, idLow, revision;
    std::vector<uint16_t> readsAllOnes;
};

class ChipIdTest : public ::testing::TestWithParam<IdCase> {};

// Every family shows its ID where its own registers are, and the other families' ID registers
// that a tool probes to tell them apart read 0xFF.
TEST_P(ChipIdTest, FamilyShowsItsIdWhereItsRegistersAre) {
    const IdCase& c = GetParam();
    Board board;
    EcChip* ec = board.AddIndexedEc(c.chipId);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(WindowRead(board.Bus(), kBase, c.idHigh), c.chipId >> 8);
    EXPECT_EQ(WindowRead(board.Bus(), kBase, c.idLow), c.chipId & 0xFF);
    EXPECT_EQ(WindowRead(board.Bus(), kBase, c.revision), ec->Revision());
    EXPECT_EQ(ec->Revision(), EcChip::PresetRevision(c.chipId));
    for (uint16_t addr : c.readsAllOnes) {
        EXPECT_EQ(WindowRead(board.Bus(), kBase, addr), 0xFF) << std::hex << addr;
    }
    // The ID cannot be overwritten from the host.
    WindowWrite(board.Bus(), kBase, c.idHigh, 0x12);
    EXPECT_EQ(WindowRead(board.Bus(), kBase, c.idHigh), c.chipId >> 8);
}

INSTANTIATE_TEST_SUITE_P(Families, ChipIdTest,
                         ::testing::Values(IdCase{0x0C51, 0x0508, 0x0509, 0x0500, {0xF01C, 0xFF1E}},
                                           IdCase{0x7B52, 0xF01C, 0xF01D, 0xF019, {0xFF1E}},
                                           IdCase{0x7C70, 0x0700, 0x0701, 0x0702, {0xF01C, 0xFF1E}},
                                           IdCase{0x4F85, 0xFF1E, 0xFF1F, 0xFF00, {}},
                                           IdCase{0x6E01, 0xFF1E, 0xFF1F, 0xFF00, {}},
                                           IdCase{0x5D10, 0xFF1E, 0xFF1F, 0xFF00, {}},
                                           IdCase{0x7DA1, 0xFF1E, 0xFF1F, 0xFF00, {}},
                                           IdCase{0x4F70, 0xFF1E, 0xFF1F, 0xFF00, {}},
                                           IdCase{0x4F90, 0xFF1E, 0xFF1F, 0xFF00, {}}),
                         [](const ::testing::TestParamInfo<IdCase>& param) {
                             char name[8];
                             std::snprintf(name, sizeof name, "Id%04X", param.param.chipId);
                             return std::string(name);
                         });

TEST(EcChipTest, EveryPresetHasARevisionThatAWindowCheckCanUse) {
    for (uint16_t id : EcChip::PresetIds()) {
        auto chip = EcChip::FromChipId(id);
        // 0xFF19 always proves the window; a revision of 0xFF would only skip 0xFF00.
        EXPECT_NE(chip->Peek(EcChip::kRegReadOnly2), 0xFF) << std::hex << id;
    }
    EXPECT_EQ(EcChip::FromChipId(0x1234)->Revision(), 0xA0);
}

// A window check writes the complement of a read-only register and expects it back unchanged;
// on plain memory the complement sticks.
TEST(EcChipTest, ComplementWriteSticksOnlyOnPlainMemory) {
    for (uint16_t addr : {EcChip::kRegRevision, EcChip::kRegReadOnly2}) {
        Board board;
        EcChip* ec = board.AddIndexedEc(0x4F85);
        EcChip* plain = board.AddPlainWindow(0x4E);
        ASSERT_TRUE(ec && plain);
        uint8_t v = WindowRead(board.Bus(), kBase, addr);
        WindowWrite(board.Bus(), kBase, addr, static_cast<uint8_t>(~v));
        EXPECT_EQ(WindowRead(board.Bus(), kBase, addr), v);

        uint8_t p = WindowRead(board.Bus(), 0x4E, addr);
        WindowWrite(board.Bus(), 0x4E, addr, static_cast<uint8_t>(~p));
        EXPECT_EQ(WindowRead(board.Bus(), 0x4E, addr), static_cast<uint8_t>(~p));
    }
}

// On 7B5x 0xFF00 reads 0xFF, so a window check has to find its proof in 0xFF19.
TEST(EcChipTest, SecondReadOnlyRegisterProvesAWindowWhoseFirstReadsAllOnes) {
    Board board;
    board.AddIndexedEc(0x7B52);
    EXPECT_EQ(WindowRead(board.Bus(), kBase, 0xFF00), 0xFF);
    uint8_t v = WindowRead(board.Bus(), kBase, 0xFF19);
    ASSERT_NE(v, 0xFF);
    WindowWrite(board.Bus(), kBase, 0xFF19, static_cast<uint8_t>(~v));
    EXPECT_EQ(WindowRead(board.Bus(), kBase, 0xFF19), v);
}

struct HideCase {
    uint16_t chipId;
    uint16_t reg;
    uint8_t bit;
    bool hides;
};

// While a hiding bit is set the ID registers read 0x00; clearing the bit shows the ID again,
// and the bit a tool leaves set stays visible in the register.
TEST(EcChipTest, HidingBitsHideTheIdUntilCleared) {
    const HideCase cases[] = {
        {0x4F85, 0xFF1D, 0x04, true}, {0x5D10, 0xFF1D, 0x04, true},  {0x4F85, 0xFF17, 0x08, true},
        {0x4F90, 0xFF17, 0x08, true}, {0x5D10, 0xFF17, 0x08, false}, {0x6E01, 0xFF17, 0x08, false},
    };
    for (const HideCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.chipId << " " << c.reg);
        Board board;
        EcChip* ec = board.AddIndexedEc(c.chipId);
        WindowWrite(board.Bus(), kBase, c.reg, static_cast<uint8_t>(c.bit | 0x01));
        uint8_t high = WindowRead(board.Bus(), kBase, 0xFF1E);
        uint8_t low = WindowRead(board.Bus(), kBase, 0xFF1F);
        EXPECT_EQ(high, c.hides ? 0x00 : c.chipId >> 8);
        EXPECT_EQ(low, c.hides ? 0x00 : c.chipId & 0xFF);
        EXPECT_EQ(ec->IdHidden(), c.hides);

        WindowWrite(board.Bus(), kBase, c.reg, 0x01);
        EXPECT_EQ(WindowRead(board.Bus(), kBase, 0xFF1E), c.chipId >> 8);
        EXPECT_EQ(WindowRead(board.Bus(), kBase, 0xFF1F), c.chipId & 0xFF);
        EXPECT_EQ(ec->Peek(c.reg), 0x01);  // the other bits are plain register bits
    }
}

TEST(EcChipTest, RevisionIsNotHidden) {
    Board board;
    EcChip* ec = board.AddIndexedEc(0x4F85);
    ec->Poke(EcChip::kRegIdHide, EcChip::kIdHideBit);
    EXPECT_EQ(WindowRead(board.Bus(), kBase, 0xFF00), ec->Revision());
}

TEST(EcChipTest, OrdinaryRegistersAndMemoryTakeWrites) {
    Board board;
    board.AddIndexedEc(0x4F85);
    for (uint16_t addr : {uint16_t{0x143F}, uint16_t{0x1027}, uint16_t{0x0000}, uint16_t{0xF900},
                          uint16_t{0xFFFF}}) {
        WindowWrite(board.Bus(), kBase, addr, 0xD8);
        EXPECT_EQ(WindowRead(board.Bus(), kBase, addr), 0xD8) << addr;
    }
}

class RecordingRegisters : public RegisterDevice {
  public:
    uint8_t ReadRegister(uint16_t addr) override {
        reads.push_back(addr);
        return static_cast<uint8_t>(addr ^ 0x5A);
    }
    void WriteRegister(uint16_t addr, uint8_t value) override { writes.push_back({addr, value}); }
    std::vector<uint16_t> reads;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
};

// A claimed range belongs to the model that claimed it, read-only registers included, and
// nothing of it reaches the chip's memory.
TEST(EcChipTest, ClaimedRangeGoesToItsDevice) {
    Board board;
    EcChip* ec = board.AddIndexedEc(0x4F85);
    RecordingRegisters regs;
    ec->AttachRegisters(0xFF00, 0x20, &regs);
    EXPECT_EQ(WindowRead(board.Bus(), kBase, 0xFF1E), 0x1E ^ 0x5A);
    WindowWrite(board.Bus(), kBase, 0xFF00, 0x77);
    WindowWrite(board.Bus(), kBase, 0xFF20, 0x66);  // just past the claim
    EXPECT_EQ(regs.reads, std::vector<uint16_t>{0xFF1E});
    ASSERT_EQ(regs.writes.size(), 1u);
    EXPECT_EQ(regs.writes[0], std::make_pair(uint16_t{0xFF00}, uint8_t{0x77}));
    EXPECT_EQ(ec->Peek(0xFF00), ec->Revision());
    EXPECT_EQ(ec->Peek(0xFF20), 0x66);
}

// A later claim takes the addresses it covers from an earlier one, which keeps the rest; a claim
// that runs past 0xFFFF ends there instead of wrapping round to 0x0000.
TEST(EcChipTest, LaterClaimTakesItsAddressesAndNoClaimWraps) {
    Board board;
    EcChip* ec = board.AddIndexedEc(0x4F85);
    RecordingRegisters early, late;
    ec->AttachRegisters(0xFFF0, 0x20, &early);
    ec->AttachRegisters(0xFFF8, 0x04, &late);
    const uint16_t reads[] = {0xFFF0, 0xFFF7, 0xFFF8, 0xFFFB, 0xFFFC, 0xFFFF, 0x0000};
    for (uint16_t addr : reads)
        WindowRead(board.Bus(), kBase, addr);
    EXPECT_EQ(early.reads, (std::vector<uint16_t>{0xFFF0, 0xFFF7, 0xFFFC, 0xFFFF}));
    EXPECT_EQ(late.reads, (std::vector<uint16_t>{0xFFF8, 0xFFFB}));
    EXPECT_EQ(ec->Counters().reads, 7u);
}

TEST(EcChipTest, CountsHostAccessesButNotPeekAndPoke) {
    Board board;
    EcChip* ec = board.AddIndexedEc(0x4F85);
    ec->Poke(0x1000, 1);
    ec->Peek(0x1000);
    WindowRead(board.Bus(), kBase, 0x1000);
    WindowRead(board.Bus(), kBase, 0x1001);
    WindowWrite(board.Bus(), kBase, 0xFF00, 0);  // refused by the register, still a write
    EXPECT_EQ(ec->Counters().reads, 2u);
    EXPECT_EQ(ec->Counters().writes, 1u);
}

}  // namespace
}  // namespace bench
