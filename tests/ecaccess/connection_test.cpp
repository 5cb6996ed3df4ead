// The connection object: pool, types, fake chip, register map, register helpers, trace, ports.
#include <gtest/gtest.h>

#include <vector>

#include "bench/harness/output_capture.h"
#include "ecaccess/chip_family.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/port_io.h"
#include "ecaccess/register_helpers.h"
#include "ecaccess/register_trace.h"
#include "tests/ecaccess/scripted_ports.h"

namespace {

using ectest::kBase;
using ectest::RegOp;
using ectest::ScriptedPorts;

constexpr char kInvalidType[] = "Invalid connType. Be sure you've defined desired _CONN_XXX !\n";

class Connection : public ::testing::Test {
  protected:
    void SetUp() override { ResetEcAccessState(); }
    void TearDown() override { ResetEcAccessState(); }

    static EcConnection* OpenFake(uint16_t chipId) {
        ConnConfig config{};
        config.fakeChipId = chipId;
        return OpenConnection(_CONN_FAKE, config);
    }
};

// A window whose chip reads as 0x4F85, revision 0xC0.
void Seed4F85(ScriptedPorts& ports) {
    ports.SetReadOnly(0xFF00, 0xC0);
    ports.Set(0xFF1E, 0x4F);
    ports.Set(0xFF1F, 0x85);
}

EcConnection* OpenIdx() {
    ConnConfig config{};
    config.indexBase = kBase;
    return OpenConnection(_CONN_IDX, config);
}

TEST_F(Connection, TypesNotBuiltInAreRefusedWithoutUsingASlot) {
    bench::OutputCapture out;
    for (int32_t type : {-1, 0, 1, 6, 18, _CONN_VUX_FTSPI, _CONN_VUX_FTI2C, _CONN_VUX_BMC,
                         _CONN_SMBD_FTI2C, _CONN_SPB, _CONN_ECSMB}) {
        SCOPED_TRACE(type);
        out.Clear();
        EXPECT_EQ(OpenConnection(type, ConnConfig{}), nullptr);
        EXPECT_EQ(out.Text(), kInvalidType);
    }
    EcConnection* first = OpenFake(0x4F85);
    EcConnection* second = OpenFake(0x4F85);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    out.Clear();
    EXPECT_EQ(OpenFake(0x4F85), nullptr);
    EXPECT_EQ(out.Text(), "Too many connections are open.\n");
    CloseConnection(second);
    EXPECT_EQ(OpenFake(0x5D10), second);  // the top slot is reused
}

TEST_F(Connection, FakeChipIdentity) {
    struct Case {
        uint16_t asked, chipId;
        uint8_t chipRev;
    };
    for (Case c : {Case{0x7B52, 0x7B50, 0x10}, Case{0x7BFF, 0x7B50, 0x10},
                   Case{0x4F85, 0x4F85, 0xC0}, Case{0xFFFF, 0xFFFF, 0xC0}}) {
        SCOPED_TRACE(c.asked);
        EcConnection* conn = OpenFake(c.asked);
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(conn->chipId, c.chipId);
        EXPECT_EQ(conn->chipRev, c.chipRev);
        EXPECT_EQ(conn->bus->connType, _CONN_FAKE);
        CloseConnection(conn);
        EXPECT_EQ(conn->bus, nullptr);
    }
}

TEST_F(Connection, FakeChipStatusRegistersAndImageEdges) {
    EcConnection* conn = OpenFake(0x4F85);
    ASSERT_NE(conn, nullptr);
    const uint8_t pair[2] = {0x11, 0x22};
    ASSERT_EQ(WriteRegs(conn, 0xFF98, pair, 2), 1);
    uint8_t buf[4] = {};
    ASSERT_EQ(ReadRegs(conn, 0xFF99, buf, 1), 1);
    EXPECT_EQ(buf[0], 0x80);
    ASSERT_EQ(ReadRegs(conn, 0xFF98, buf, 2), 1);
    EXPECT_EQ(buf[0], 0x11);
    EXPECT_EQ(buf[1], 0x22);
    ASSERT_EQ(ReadRegs(conn, 0xFFD9, buf, 1), 1);
    EXPECT_EQ(buf[0], 0x80);

    // Past the image's end: writes dropped, reads 0xFF, nothing outside the image touched.
    const uint8_t four[4] = {1, 2, 3, 4};
    ASSERT_EQ(WriteRegs(conn, 0xFFFE, four, 4), 1);
    ASSERT_EQ(ReadRegs(conn, 0xFFFE, buf, 4), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{1, 2, 0xFF, 0xFF}));
    ASSERT_EQ(WriteRegs(conn, 0x20000, four, 4), 1);
    ASSERT_EQ(ReadRegs(conn, 0x20000, buf, 4), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>(4, 0xFF)));
    ASSERT_EQ(ReadRegs(conn, 0x0000, buf, 4), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>(4, 0x00)));
    ASSERT_EQ(ReadRegs(conn, 0xFFFFFFFE, buf, 4), 1);  // no wrap-around to address 0
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>(4, 0xFF)));
    CloseConnection(conn);
}

TEST_F(Connection, WaitRegOnAFakeChipSucceedsAtOnce) {
    EcConnection* conn = OpenFake(0x4F85);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(WaitReg(conn, 0x1000, 0x80, 0x80, nullptr), 1);
}

TEST_F(Connection, WaitRegTimesOutAfterThreeToFourSeconds) {
    ScriptedPorts ports;
    Seed4F85(ports);
    ports.Set(0x1234, 0x5A);
    EcConnection* conn = OpenIdx();
    ASSERT_NE(conn, nullptr);
    bench::OutputCapture out;
    uint64_t start = ports.Clock().NowUs();
    uint8_t last = 0;
    EXPECT_EQ(WaitReg(conn, 0x1234, 0x01, 0x01, &last), 0);
    uint64_t waited = ports.Clock().NowUs() - start;
    EXPECT_GE(waited, 3'000'000u);
    EXPECT_LE(waited, 4'000'010u);
    EXPECT_EQ(last, 0x5A);
#if ECACCESS_FOR_ZELFLASH
    EXPECT_EQ(out.Text(), "Wait reg/SRAM ([1234] & 01) == 01 timeout!\n");
#else
    EXPECT_EQ(out.Text(), "Wait reg/SRAM ([1234] & 01) == 01 timeout! Got 5A\n");
#endif
}

TEST_F(Connection, WaitRegEndsWhenTheBitsArrive) {
    ScriptedPorts ports;
    Seed4F85(ports);
    ports.SetSequence(0x1234, {0x00, 0x00, 0x81});
    EcConnection* conn = OpenIdx();
    ASSERT_NE(conn, nullptr);
    ports.Clear();
    uint8_t last = 0;
    EXPECT_EQ(WaitReg(conn, 0x1234, 0x80, 0x80, &last), 1);
    EXPECT_EQ(last, 0x81);
    EXPECT_EQ(ports.Regs().size(), 3u);
}

TEST_F(Connection, ModifyAndRestore) {
    struct Case {
        uint8_t initial, mask, value;
        uint16_t saved;
        uint8_t modified;
    };
    const Case cases[] = {
        {0x0F, 0x03, 0x03, 0x000F, 0x0F},  // already set: nothing written, bit 15 clear
        {0x0C, 0x03, 0x01, 0x800C, 0x0D},
        {0xFF, 0x80, 0x00, 0x80FF, 0x7F},
        {0x00, 0x01, 0x81, 0x8000, 0x81},  // the value is not masked
    };
    ScriptedPorts ports;
    Seed4F85(ports);
    EcConnection* conn = OpenIdx();
    ASSERT_NE(conn, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        ports.Set(0x1500, c.initial);
        ports.Clear();
        uint16_t saved = 0x1234;
        ASSERT_EQ(ModifyReg(conn, 0x1500, c.mask, c.value, &saved), 1);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(ports.Get(0x1500), c.modified);
        ASSERT_EQ(RestoreReg(conn, 0x1500, saved), 1);
        EXPECT_EQ(ports.Get(0x1500), c.initial);
        size_t writes = 0;
        for (const RegOp& op : ports.Regs())
            writes += op.dir == 'W';
        EXPECT_EQ(writes, (c.saved & kRegModified) ? 2u : 0u);
    }
}

TEST_F(Connection, OpenTimeFix) {
    struct Case {
        uint8_t idHigh, idLow, reg143F;
        bool fixed;
    };
    const Case cases[] = {
        {0x4F, 0x85, 0x3E, true},
        {0x4F, 0x85, 0x3D, false},
        {0x6E, 0x01, 0xFE, true},
        {0x5D, 0x10, 0x3E, false},
#if ECACCESS_FOR_ZELFLASH
        {0x4F, 0x92, 0x3E, true},
#else
        {0x4F, 0x92, 0x3E, false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idHigh << 8 | c.idLow);
        ResetEcAccessState();
        ScriptedPorts ports;
        ports.SetReadOnly(0xFF00, 0xC0);
        ports.Set(0xFF1E, c.idHigh);
        ports.Set(0xFF1F, c.idLow);
        ports.Set(0x143F, c.reg143F);
        EcConnection* conn = OpenIdx();
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(ports.Get(0x1027), c.fixed ? 0xD8 : 0x00);
    }
}

TEST_F(Connection, RegisterMapByFamily) {
    struct Case {
        uint16_t chipId;
        uint8_t chipRev;
        uint16_t regMcuReset, regEfCtrl, regEfData2;
        uint32_t efPageStride, efSize;
        uint16_t regSpiIn;
    };
    const Case cases[] = {
#if ECACCESS_FOR_ZELFLASH
        {0x4F85, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0x101D},
        {0x4F92, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0x101D},
        {0x4F70, 0xA0, 0xFF14, 0xFEAD, 0xFEAB, 0, 0x20000, 0xFEAB},
        {0x4F71, 0xA0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0xFEAB},
        {0x7B50, 0x10, 0xF010, 0xFEA0, 0xFEAA, 128, 0x8000, 0xFEAB},
        {0x5D10, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 0, 0, 0xFEAB},
        {0x0C52, 0x21, 0x0507, 0x0407, 0x0405, 0, 0, 0xFEAB},
#else
        {0x4F85, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0},
        {0x4F70, 0xA0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0},
        {0x7B50, 0x10, 0xF010, 0xFEA0, 0xFEAA, 128, 0x8000, 0},
        {0x5D10, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0},
        {0x0C52, 0x21, 0x0507, 0x0407, 0x0405, 128, 0x2000, 0},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chipId);
        RegisterMap map = RegisterMapFor(c.chipId, c.chipRev);
        EXPECT_EQ(map.regMcuReset, c.regMcuReset);
        EXPECT_EQ(map.regEfCtrl, c.regEfCtrl);
        EXPECT_EQ(map.regEfData2, c.regEfData2);
        EXPECT_EQ(map.efPageStride, c.efPageStride);
        EXPECT_EQ(map.efSize, c.efSize);
        EXPECT_EQ(map.regSpiIn, c.regSpiIn);
    }
}

TEST_F(Connection, EmbeddedFlashFamilies) {
    struct Case {
        uint16_t chipId;
        bool ebd;
    };
    const Case cases[] = {
        {0x6E0F, true},
        {0x7B55, true},
        {0x4F70, true},
        {0x4F7F, true},
        {0x4F8A, true},
        {0x4F90, true},
        {0x5D10, false},
        {0x5D21, false},
        {0x7C70, false},
        {0x7DA3, false},
        {0x7A46, false},
        {0x4FA0, false},
#if ECACCESS_FOR_ZELFLASH
        {0x0C50, false},
#else
        {0x0C50, true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chipId);
        EcConnection conn{};
        conn.chipId = c.chipId;
        EXPECT_EQ(IsEbdFlashChip(&conn), c.ebd ? 1 : 0);
    }
    EXPECT_STREQ(FamilyLabel(FamilyOf(0x4F8A)), "4F8x");
    EXPECT_STREQ(FamilyLabel(FamilyOf(0x5D11)), "unknown");
}

#if ECACCESS_FOR_ZELFLASH
TEST_F(Connection, RegisterTraceShowsBlocksWhenOn) {
    EcConnection* conn = OpenFake(0x4F85);
    ASSERT_NE(conn, nullptr);
    bench::OutputCapture out;
    const uint8_t data[3] = {1, 2, 3};
    WriteRegs(conn, 0x1000, data, 3);
    EXPECT_EQ(out.Text(), "");
    SetRegisterTrace(true);
    WriteRegs(conn, 0x1000, data, 3);
    uint8_t buf[10] = {};
    ReadRegs(conn, 0x1000, buf, 10);
    EXPECT_EQ(out.Text(),
              "1000 <-- 01 02 03 \n"
              "1000 --> 01 02 03 00 00 00 00 00 ... 10 bytes\n");
    ResetEcAccessState();
    EXPECT_FALSE(RegisterTraceOn());
}

TEST_F(Connection, Hold8051UsesTheFamilyResetRegister) {
    for (uint16_t chipId : {uint16_t{0x4F85}, uint16_t{0x7B50}}) {
        EcConnection* conn = OpenFake(chipId);
        ASSERT_NE(conn, nullptr);
        uint16_t reg = conn->map.regMcuReset;
        EXPECT_EQ(reg, chipId == 0x7B50 ? 0xF010 : 0xFF14);
        WriteReg(conn, reg, 0x40);
        uint8_t value = 0;
        ASSERT_EQ(Hold8051(conn), 1);
        ReadReg(conn, reg, &value);
        EXPECT_EQ(value, 0x41);
        ASSERT_EQ(Release8051(conn), 1);
        ReadReg(conn, reg, &value);
        EXPECT_EQ(value, 0x40);
        EXPECT_EQ(ActiveRegisterMap().regMcuReset, reg);
        CloseConnection(conn);
    }
}
#endif

#if ECACCESS_FOR_KAVRIN
TEST_F(Connection, PortPassThroughOpensThePortsOnceOutsideIndexIo) {
    ScriptedPorts ports;
    EcConnection* conn = OpenFake(0x4F85);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(ReadPort(conn, 0x80, 1), 0xFFu);
    EXPECT_EQ(WritePort(conn, 0x80, 0x1234, 2), 1);
    EXPECT_EQ(WritePort(conn, 0x80, 0x12, 3), 0);
    EXPECT_EQ(ReadPort(conn, 0x80, 3), 0u);
    EXPECT_EQ(ports.Opens(), 1);
    EXPECT_EQ(ports.Ports().size(), 2u);
}

TEST_F(Connection, PortPassThroughReportsARefusedDriver) {
    ScriptedPorts ports;
    ports.FailOpen(5);
    EcConnection* conn = OpenFake(0x4F85);
    ASSERT_NE(conn, nullptr);
    bench::OutputCapture out;
    EXPECT_EQ(ReadPort(conn, 0x80, 1), 0u);
    EXPECT_EQ(out.Text(), "Failed to open I/O driver (5), try Administrator.\n");
    EXPECT_TRUE(ports.Ports().empty());
}
#endif

}  // namespace
