// The chip-ID procedure of each family, register by register, and the open's checks on it.
#include "ecaccess/chip_id.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bench/harness/output_capture.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/index_io.h"
#include "tests/ecaccess/scripted_ports.h"

namespace {

using ectest::kBase;
using ectest::RegOp;
using ectest::ScriptedPorts;
using Regs = std::vector<std::pair<uint16_t, uint8_t>>;

struct ChipIdCase {
    const char* name;
    Regs regs;  // 0xFF00 is read-only in every case, so the window validates
    uint16_t chipId;
    uint8_t chipRev;
    std::vector<RegOp> traffic;  // one pass of the procedure
};

// One pass of ReadChipId over a validated window, with its register traffic.
void CheckCase(const ChipIdCase& c) {
    SCOPED_TRACE(c.name);
    ResetEcAccessState();
    ScriptedPorts ports;
    ports.SetReadOnly(0xFF00, 0x20);
    for (auto [addr, value] : c.regs) {
        if (addr == 0xFF00) ports.SetReadOnly(addr, value);
        if (addr != 0xFF00) ports.Set(addr, value);
    }
    ConnConfig config{};
    config.indexBase = kBase;
    EcConnection conn{};
    conn.bus = BuildIndexIo(config);
    ASSERT_NE(conn.bus, nullptr);
    ports.Clear();
    ChipIdentity id{};
    ASSERT_EQ(ReadChipId(&conn, &id), 1);
    EXPECT_EQ(id.chipId, c.chipId);
    EXPECT_EQ(id.chipRev, c.chipRev);
    EXPECT_EQ(ectest::ToText(ports.Regs()), ectest::ToText(c.traffic));
    for (auto [addr, value] : c.regs)
        EXPECT_EQ(ports.Get(addr), value) << std::hex << addr;
    conn.bus->close(conn.bus);
}

#if ECACCESS_FOR_ZELFLASH

TEST(ChipId, FlashToolFamilies) {
    const ChipIdCase cases[] = {
        {"common registers",
         {{0xFF1E, 0x4F}, {0xFF1F, 0x85}, {0xFF00, 0xC0}},
         0x4F85,
         0xC0,
         {{'R', 0x0700, 0},
          {'R', 0xF01C, 0},
          {'R', 0xFF1E, 0x4F},
          {'R', 0xFF1D, 0},
          {'R', 0xFF1E, 0x4F},
          {'R', 0xFF1F, 0x85},
          {'R', 0xFF00, 0xC0}}},
        {"7C7x registers",
         {{0x0700, 0x7C}, {0x0701, 0x75}, {0x0702, 0xB0}, {0xF01C, 0xFF}, {0xFF1E, 0xFF}},
         0x7C75,
         0xB0,
         {{'R', 0x0700, 0x7C},
          {'R', 0xF01C, 0xFF},
          {'R', 0xFF1E, 0xFF},
          {'R', 0x0701, 0x75},
          {'R', 0x0702, 0xB0}}},
        {"7B5x registers",
         {{0xF01C, 0x7B}, {0xFF1E, 0xFF}, {0xF01D, 0x52}, {0xF019, 0x10}},
         0x7B52,
         0x10,
         {{'R', 0x0700, 0},
          {'R', 0xF01C, 0x7B},
          {'R', 0xFF1E, 0xFF},
          {'R', 0xF01D, 0x52},
          {'R', 0xF019, 0x10}}},
        // Only bit 2 of 0xFF1D hides the ID for the flash tool; 0xFF17 is left alone.
        {"ID hidden by 0xFF1D bit 2",
         {{0xFF1D, 0x07}, {0xFF17, 0x08}, {0xFF1E, 0x6E}, {0xFF1F, 0x01}, {0xFF00, 0xB1}},
         0x6E01,
         0xB1,
         {{'R', 0x0700, 0},
          {'R', 0xF01C, 0},
          {'R', 0xFF1E, 0x6E},
          {'R', 0xFF1D, 0x07},
          {'W', 0xFF1D, 0x03},
          {'R', 0xFF1E, 0x6E},
          {'R', 0xFF1F, 0x01},
          {'R', 0xFF00, 0xB1},
          {'W', 0xFF1D, 0x07}}},
    };
    for (const ChipIdCase& c : cases)
        CheckCase(c);
}

#else

TEST(ChipId, ConsoleFamilies) {
    const ChipIdCase cases[] = {
        {"common registers",
         {{0xFF1E, 0x4F}, {0xFF1F, 0x85}, {0xFF00, 0xC0}},
         0x4F85,
         0xC0,
         {{'R', 0xF01C, 0},
          {'R', 0xFF1E, 0x4F},
          {'R', 0x0508, 0},
          {'R', 0x0509, 0},
          {'R', 0xFF1D, 0},
          {'R', 0xFF17, 0},
          {'R', 0xFF1E, 0x4F},
          {'R', 0xFF1F, 0x85},
          {'R', 0xFF00, 0xC0}}},
        {"C5x registers",
         {{0xF01C, 0xFF}, {0xFF1E, 0xFF}, {0x0508, 0x0C}, {0x0509, 0x53}, {0x0500, 0x21}},
         0x0C53,
         0x21,
         {{'R', 0xF01C, 0xFF},
          {'R', 0xFF1E, 0xFF},
          {'R', 0x0508, 0x0C},
          {'R', 0x0509, 0x53},
          {'R', 0x0500, 0x21}}},
        {"7B5x registers",
         {{0xF01C, 0x7B}, {0xFF1E, 0xFF}, {0xF01D, 0x52}, {0xF019, 0x10}},
         0x7B52,
         0x10,
         {{'R', 0xF01C, 0x7B},
          {'R', 0xFF1E, 0xFF},
          {'R', 0x0508, 0},
          {'R', 0x0509, 0},
          {'R', 0xF01D, 0x52},
          {'R', 0xF019, 0x10}}},
        {"ID hidden by 0xFF1D bit 2 and 0xFF17 bit 3",
         {{0xFF1D, 0x07}, {0xFF17, 0x0C}, {0xFF1E, 0x6E}, {0xFF1F, 0x01}, {0xFF00, 0xB1}},
         0x6E01,
         0xB1,
         {{'R', 0xF01C, 0},
          {'R', 0xFF1E, 0x6E},
          {'R', 0x0508, 0},
          {'R', 0x0509, 0},
          {'R', 0xFF1D, 0x07},
          {'R', 0xFF17, 0x0C},
          {'W', 0xFF1D, 0x03},
          {'W', 0xFF17, 0x04},
          {'R', 0xFF1E, 0x6E},
          {'R', 0xFF1F, 0x01},
          {'R', 0xFF00, 0xB1},
          {'W', 0xFF1D, 0x07},
          {'W', 0xFF17, 0x0C}}},
        // The console has no 7C7x registers: such a chip is read like any other.
        {"7C7x registers ignored",
         {{0x0700, 0x7C}, {0xFF1E, 0x7C}, {0xFF1F, 0x72}, {0xFF00, 0xA1}},
         0x7C72,
         0xA1,
         {{'R', 0xF01C, 0},
          {'R', 0xFF1E, 0x7C},
          {'R', 0x0508, 0},
          {'R', 0x0509, 0},
          {'R', 0xFF1D, 0},
          {'R', 0xFF17, 0},
          {'R', 0xFF1E, 0x7C},
          {'R', 0xFF1F, 0x72},
          {'R', 0xFF00, 0xA1}}},
    };
    for (const ChipIdCase& c : cases)
        CheckCase(c);
}

#endif

// The open reads the ID twice and refuses what a disturbed or dead bus would pass for a chip.
TEST(ChipId, OpenRefusesAnUnstableOrMissingChip) {
    struct Case {
        const char* name;
        std::vector<uint8_t> idLow;  // successive reads of 0xFF1F
        uint8_t idHigh;
        const char* message;
    };
    const Case cases[] = {
        {"second read differs",
         {0x85, 0x84},
         0x4F,
         "Chip ID read is unstable (4F85, then 4F84).\n"},
        {"nothing answers", {0xFF}, 0xFF, "No EC answers (chip ID FFFF).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEcAccessState();
        ScriptedPorts ports;
        ports.SetReadOnly(0xFF00, 0x20);
        ports.Set(0xFF1E, c.idHigh);
        ports.SetSequence(0xFF1F, c.idLow);
        bench::OutputCapture out;
        ConnConfig config{};
        config.indexBase = kBase;
        EXPECT_EQ(OpenConnection(_CONN_IDX, config), nullptr);
        EXPECT_EQ(out.Text(), c.message);
        // The slot was given back: two connections still fit.
        config.fakeChipId = 0x4F85;
        EXPECT_NE(OpenConnection(_CONN_FAKE, config), nullptr);
        EXPECT_NE(OpenConnection(_CONN_FAKE, config), nullptr);
    }
    ResetEcAccessState();
}

TEST(ChipId, StableOpenSetsIdRevisionAndMap) {
    ResetEcAccessState();
    ScriptedPorts ports;
    ports.SetReadOnly(0xFF00, 0xC0);
    ports.Set(0xFF1E, 0x7B);  // not the 7B5x path: 0xF01C does not read 0x7B
    ports.Set(0xFF1F, 0x50);
    ConnConfig config{};
    config.indexBase = kBase;
    EcConnection* conn = OpenConnection(_CONN_IDX, config);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->chipId, 0x7B50);
    EXPECT_EQ(conn->chipRev, 0xC0);
    EXPECT_EQ(conn->map.regMcuReset, 0xF010);
    CloseConnection(conn);
    ResetEcAccessState();
}

}  // namespace
