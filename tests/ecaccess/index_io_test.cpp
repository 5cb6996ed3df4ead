// Exact port traffic of the index window: block transfers, validation and the open failures.
#include "ecaccess/index_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "bench/harness/output_capture.h"
#include "ecaccess/ec_connection.h"
#include "tests/ecaccess/scripted_ports.h"

namespace {

using ectest::kBase;
using ectest::PortOp;
using ectest::RegOp;
using ectest::ScriptedPorts;

constexpr uint16_t kHigh = kBase + 1;
constexpr uint16_t kLow = kBase + 2;
constexpr uint16_t kData = kBase + 3;

class IndexWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetEcAccessState();
        ports.SetReadOnly(0xFF00, 0x20);
    }
    void TearDown() override { ResetEcAccessState(); }

    EcBus* Build() {
        ConnConfig config{};
        config.indexBase = kBase;
        EcBus* bus = BuildIndexIo(config);
        ports.Clear();
        return bus;
    }

    ScriptedPorts ports;
};

TEST_F(IndexWindowTest, BlockReadSelectsHighByteOncePerPage) {
    ports.Set(0x10FE, 0xA1);
    ports.Set(0x10FF, 0xA2);
    ports.Set(0x1100, 0xA3);
    EcBus* bus = Build();
    ASSERT_NE(bus, nullptr);
    uint8_t buf[3] = {};
    EXPECT_EQ(bus->ReadRegs(bus, 0x10FE, buf, 3), 1);
    std::vector<PortOp> expected{{'O', kHigh, 0x10}, {'O', kLow, 0xFE},  {'I', kData, 0xA1},
                                 {'O', kLow, 0xFF},  {'I', kData, 0xA2}, {'O', kHigh, 0x11},
                                 {'O', kLow, 0x00},  {'I', kData, 0xA3}};
    EXPECT_EQ(ports.Ports(), expected);
    EXPECT_EQ(buf[0], 0xA1);
    EXPECT_EQ(buf[2], 0xA3);
}

TEST_F(IndexWindowTest, BlockWriteCrossingAPage) {
    EcBus* bus = Build();
    ASSERT_NE(bus, nullptr);
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(bus->WriteRegs(bus, 0x10FE, data, 3), 1);
#if ECACCESS_FOR_ZELFLASH
    // The flash tool streams the block like a read.
    std::vector<PortOp> expected{{'O', kHigh, 0x10}, {'O', kLow, 0xFE}, {'O', kData, 1},
                                 {'O', kLow, 0xFF},  {'O', kData, 2},   {'O', kHigh, 0x11},
                                 {'O', kLow, 0x00},  {'O', kData, 3}};
#else
    // The console writes byte by byte, each a whole address-and-data transaction.
    std::vector<PortOp> expected{{'O', kHigh, 0x10}, {'O', kLow, 0xFE}, {'O', kData, 1},
                                 {'O', kHigh, 0x10}, {'O', kLow, 0xFF}, {'O', kData, 2},
                                 {'O', kHigh, 0x11}, {'O', kLow, 0x00}, {'O', kData, 3}};
#endif
    EXPECT_EQ(ports.Ports(), expected);
    EXPECT_EQ(ports.Get(0x1100), 3);
}

TEST_F(IndexWindowTest, LengthZeroReadOnlySelectsTheHighByte) {
    EcBus* bus = Build();
    ASSERT_NE(bus, nullptr);
    uint8_t buf[1] = {0x5A};
    EXPECT_EQ(bus->ReadRegs(bus, 0x1234, buf, 0), 1);
    EXPECT_EQ(ports.Ports(), (std::vector<PortOp>{{'O', kHigh, 0x12}}));
    EXPECT_EQ(buf[0], 0x5A);
}

TEST_F(IndexWindowTest, OnlyTheLow16AddressBitsReachTheWindow) {
    EcBus* bus = Build();
    ASSERT_NE(bus, nullptr);
    uint8_t buf[1] = {};
    bus->ReadRegs(bus, 0x20080, buf, 1);
    EXPECT_EQ(ports.Regs(), (std::vector<RegOp>{{'R', 0x0080, 0x00}}));
}

struct ValidationCase {
    const char* name;
    bool ff00ReadOnly;
    uint8_t ff00;
    bool ff19ReadOnly;
    uint8_t ff19;
    std::vector<RegOp> traffic;
    bool valid;
};

TEST(IndexWindow, Validation) {
    ResetEcAccessState();
    const ValidationCase cases[] = {
        {"read-only 0xFF00",
         true,
         0x20,
         true,
         0x03,
         {{'R', 0xFF00, 0x20}, {'W', 0xFF00, 0xDF}, {'R', 0xFF00, 0x20}},
         true},
        {"0xFF00 reads 0xFF, 0xFF19 holds",
         true,
         0xFF,
         true,
         0x03,
         {{'R', 0xFF00, 0xFF}, {'R', 0xFF19, 0x03}, {'W', 0xFF19, 0xFC}, {'R', 0xFF19, 0x03}},
         true},
        {"plain memory",
         false,
         0x20,
         false,
         0x03,
         {{'R', 0xFF00, 0x20},
          {'W', 0xFF00, 0xDF},
          {'R', 0xFF00, 0xDF},
          {'R', 0xFF19, 0x03},
          {'W', 0xFF19, 0xFC},
          {'R', 0xFF19, 0xFC}},
         false},
        {"nothing answers",
         true,
         0xFF,
         true,
         0xFF,
         {{'R', 0xFF00, 0xFF}, {'R', 0xFF19, 0xFF}},
         false},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPorts window;
        if (c.ff00ReadOnly) window.SetReadOnly(0xFF00, c.ff00);
        if (!c.ff00ReadOnly) window.Set(0xFF00, c.ff00);
        if (c.ff19ReadOnly) window.SetReadOnly(0xFF19, c.ff19);
        if (!c.ff19ReadOnly) window.Set(0xFF19, c.ff19);
        bench::OutputCapture out;
        ConnConfig config{};
        config.indexBase = kBase;
        EcBus* bus = BuildIndexIo(config);
        EXPECT_EQ(bus != nullptr, c.valid);
        EXPECT_EQ(window.Regs(), c.traffic);
        EXPECT_EQ(out.Text(), c.valid ? "" : "Bad index I/O base for EC.\n");
        if (bus) bus->close(bus);
    }
}

TEST(IndexWindow, PlainMemoryOpenFailsAndKeepsTheComplement) {
    ResetEcAccessState();
    ScriptedPorts plain;
    plain.Set(0xFF00, 0x20);
    plain.Set(0xFF19, 0x03);
    bench::OutputCapture out;
    ConnConfig config{};
    config.indexBase = kBase;
    EXPECT_EQ(OpenConnection(_CONN_IDX, config), nullptr);
    EXPECT_EQ(out.Text(), "Bad index I/O base for EC.\n");
    EXPECT_EQ(plain.Get(0xFF00), 0xDF);
    EXPECT_EQ(plain.Get(0xFF19), 0xFC);
}

#if ECACCESS_FOR_KAVRIN
TEST_F(IndexWindowTest, RefusedPortAccessNamesTheErrorAndTouchesNoPort) {
    ports.FailOpen(5);
    bench::OutputCapture out;
    ConnConfig config{};
    config.indexBase = kBase;
    EXPECT_EQ(OpenConnection(_CONN_IDX, config), nullptr);
    EXPECT_EQ(out.Text(), "Failed to open I/O driver (5), try Administrator.\n");
    EXPECT_TRUE(ports.Ports().empty());
}
#endif

}  // namespace
