// Each profile's chip-ID procedure, register by register on the bench's chips, and the open's
// double read.
#include "ecaccess/chip_id.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/output_capture.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/transport_table.h"
#include "tests/ecaccess/access_profiles.h"
#include "tests/ecaccess/window_trace.h"

namespace {

using Pokes = std::vector<std::pair<uint16_t, uint8_t>>;

struct ChipIdCase {
    const char* name;
    uint16_t chip;  // the bench chip, with its preset revision
    Pokes pokes;
    uint16_t chipId;
    uint8_t chipRev;
    const char* traffic;  // one pass of the procedure
};

struct ChipIdProfile : ectest::ProfileValue {
    std::vector<ChipIdCase> cases;
};

const ChipIdProfile kChipIdProfiles[] = {
    {{ectest::kKavrin},
     {
         {"common registers",
          0x4F85,
          {},
          0x4F85,
          0xA1,
          "R F01C 00\nR FF1E 4F\nR 0508 00\nR 0509 00\n"
          "R FF1D 00\nR FF17 00\nR FF1E 4F\nR FF1F 85\nR FF00 A1\n"},
         {"C5x registers",
          0x0C51,
          {},
          0x0C51,
          0x02,
          "R F01C FF\nR FF1E FF\nR 0508 0C\nR 0509 51\nR 0500 02\n"},
         {"7B5x registers",
          0x7B52,
          {},
          0x7B52,
          0x10,
          "R F01C 7B\nR FF1E FF\nR 0508 00\nR 0509 00\nR F01D 52\nR F019 10\n"},
         {"ID hidden by 0xFF1D bit 2 and 0xFF17 bit 3",
          0x4F85,
          {{0xFF1D, 0x07}, {0xFF17, 0x0C}},
          0x4F85,
          0xA1,
          "R F01C 00\nR FF1E 00\nR 0508 00\nR 0509 00\nR FF1D 07\nR FF17 0C\n"
          "W FF1D 03\nW FF17 04\nR FF1E 4F\nR FF1F 85\nR FF00 A1\nW FF1D 07\nW FF17 0C\n"},
         // No 7C7x registers here: such a chip reads through the common ones, all 0xFF.
         {"7C7x read as any other",
          0x7C70,
          {},
          0xFFFF,
          0xFF,
          "R F01C FF\nR FF1E FF\nR 0508 00\nR 0509 00\n"
          "R FF1D 00\nR FF17 00\nR FF1E FF\nR FF1F FF\nR FF00 FF\n"},
     }},
    {{ectest::kZelflash},
     {
         {"common registers",
          0x4F85,
          {},
          0x4F85,
          0xA1,
          "R 0700 00\nR F01C 00\nR FF1E 4F\nR FF1D 00\nR FF1E 4F\nR FF1F 85\nR FF00 A1\n"},
         {"7C7x registers",
          0x7C70,
          {},
          0x7C70,
          0x01,
          "R 0700 7C\nR F01C FF\nR FF1E FF\nR 0701 70\nR 0702 01\n"},
         {"7B5x registers",
          0x7B52,
          {},
          0x7B52,
          0x10,
          "R 0700 00\nR F01C 7B\nR FF1E FF\nR F01D 52\nR F019 10\n"},
         // Only bit 2 of 0xFF1D is cleared; 0xFF17 is left alone.
         {"ID hidden by 0xFF1D bit 2",
          0x6E01,
          {{0xFF1D, 0x07}, {0xFF17, 0x08}},
          0x6E01,
          0xB0,
          "R 0700 00\nR F01C 00\nR FF1E 00\nR FF1D 07\n"
          "W FF1D 03\nR FF1E 6E\nR FF1F 01\nR FF00 B0\nW FF1D 07\n"},
         // No C5x registers here: such a chip reads through the common ones, all 0xFF.
         {"C5x read as any other",
          0x0C51,
          {},
          0xFFFF,
          0xFF,
          "R 0700 00\nR F01C FF\nR FF1E FF\nR FF1D 00\nR FF1E FF\nR FF1F FF\nR FF00 FF\n"},
     }},
};

using ChipIdProcedure = ectest::ProfileTest<ChipIdProfile>;

// One pass over a validated window; the registers the pass touched hold what they held before.
TEST_P(ChipIdProcedure, ReadsEachFamilyWhereItAnswers) {
    for (const ChipIdCase& c : GetParam().cases) {
        SCOPED_TRACE(c.name);
        ResetEcAccessState(*Access());
        bench::Board board;
        bench::EcChip* chip = board.AddIndexedEc(c.chip);
        ASSERT_NE(chip, nullptr);
        for (auto [addr, value] : c.pokes)
            chip->Poke(addr, value);
        board.Install();
        ConnConfig config{};
        config.indexBase = bench::IndexWindow::kDefaultBase;
        EcConnection conn{};
        conn.bus = FindTransportBuilder(_CONN_IDX)(config);
        ASSERT_NE(conn.bus, nullptr);
        ectest::WindowTrace trace(board);
        ChipIdentity id{};
        ASSERT_EQ(ReadChipId(&conn, &id), 1);
        EXPECT_EQ(id.chipId, c.chipId);
        EXPECT_EQ(id.chipRev, c.chipRev);
        EXPECT_EQ(trace.Registers(), c.traffic);
        for (auto [addr, value] : c.pokes)
            EXPECT_EQ(chip->Peek(addr), value) << std::hex << addr;
        conn.bus->close(conn.bus->ctx);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ChipIdProcedure, testing::ValuesIn(kChipIdProfiles),
                         ectest::ProfileName());

using DoubleRead = ectest::ProfileTest<ectest::ProfileValue>;

// The second pass must give what the first gave, revision included; a disturbed read fails the
// open and gives the slot back. The window check reads 0xFF00 twice and each pass once more.
TEST_P(DoubleRead, ADisturbedPassFailsTheOpen) {
    struct Case {
        const char* name;
        uint16_t reg;
        uint64_t nth;
        const char* message;
    };
    const Case cases[] = {
        {"ID differs", 0xFF1F, 2, "Chip ID read is unstable (4F85, then 4F84).\n"},
        {"only the revision differs", 0xFF00, 4,
         "Chip ID read is unstable (4F85 revision A1, then 4F85 revision A0).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEcAccessState(*Access());
        bench::Board board;
        board.AddIndexedEc(0x4F85);
        board.Faults().Add(bench::Fault{bench::OpClass::EcRead, c.nth, bench::FaultAction::Corrupt,
                                        0x01, c.reg, c.reg});
        board.Install();
        bench::OutputCapture out;
        ConnConfig config{};
        config.indexBase = bench::IndexWindow::kDefaultBase;
        EXPECT_EQ(OpenConnection(_CONN_IDX, config), nullptr);
        EXPECT_EQ(out.Text(), c.message);
        config.fakeChipId = 0x4F85;
        EXPECT_NE(OpenConnection(_CONN_FAKE, config), nullptr);
        EXPECT_NE(OpenConnection(_CONN_FAKE, config), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, DoubleRead, testing::ValuesIn(ectest::kBothProfiles),
                         ectest::ProfileName());

}  // namespace
