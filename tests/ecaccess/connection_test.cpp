// The connection object under each profile: pool, types, fake chip, register helpers, open-time
// fix, register map, embedded-flash families and the register trace.
#include <gtest/gtest.h>

#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/output_capture.h"
#include "ecaccess/chip_family.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/register_helpers.h"
#include "ecaccess/register_trace.h"
#include "tests/ecaccess/access_profiles.h"
#include "tests/support/open_connections.h"

namespace {

// Both profiles print this same text, for numbers that are no type at all and for types the
// program lacks.
constexpr char kInvalidType[] = "Invalid connType. Be sure you've defined desired _CONN_XXX !\n";

// One expected row of RegisterMapFor. A zero in efPageStride, efSize or regSpiIn is itself an
// expected value: the profile has nothing to give there for that chip.
struct MapCase {
    uint16_t chipId;
    uint8_t chipRev;
    uint16_t regMcuReset, regEfCtrl, regEfData2;
    uint32_t efPageStride, efSize;
    uint16_t regSpiIn;
};

// What the two profiles do differently here.
struct ConnectionProfile : ectest::ProfileValue {
    const char* waitRegTimeout;  // waiting for [1234] & 01 == 01 while it reads 5A
    bool fixes4F9x;              // the open-time fix also on 4F9x
    bool c5xHasEbdFlash;
    std::vector<MapCase> maps;
    const char* trace;  // a 3-byte write and a 10-byte read at 0x1000 with the trace on
    std::vector<int32_t> notBuiltIn;  // types in range the program is built without
};

const ConnectionProfile kConnectionProfiles[] = {
    {{ectest::kKavrin},
     "Wait reg/SRAM ([1234] & 01) == 01 timeout! Got 5A\n",
     false,
     true,
     {
         {0x4F85, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0},
         {0x4F70, 0xA0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0},
         {0x7B50, 0x10, 0xF010, 0xFEA0, 0xFEAA, 128, 0x8000, 0},
         {0x5D10, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0},
         {0x0C52, 0x21, 0x0507, 0x0407, 0x0405, 128, 0x2000, 0},
     },
     "",
     {}},
    {{ectest::kZelflash},
     "Wait reg/SRAM ([1234] & 01) == 01 timeout!\n",
     true,
     false,
     {
         {0x4F85, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0x101D},
         {0x4F92, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0x101D},
         {0x4F70, 0xA0, 0xFF14, 0xFEAD, 0xFEAB, 0, 0x20000, 0xFEAB},
         {0x4F71, 0xA0, 0xFF14, 0xFEAD, 0xFEAB, 128, 0x20000, 0xFEAB},
         {0x7B50, 0x10, 0xF010, 0xFEA0, 0xFEAA, 128, 0x8000, 0xFEAB},
         {0x5D10, 0xC0, 0xFF14, 0xFEAD, 0xFEAB, 0, 0, 0xFEAB},
         {0x0C52, 0x21, 0x0507, 0x0407, 0x0405, 0, 0, 0xFEAB},
     },
     "1000 <-- 01 02 03 \n"
     "1000 --> 01 02 03 00 00 00 00 00 ... 10 bytes\n",
     {_CONN_VUX_FTSPI, _CONN_VUX_FTI2C, _CONN_VUX_BMC, _CONN_SMBD_FTI2C, _CONN_SPB}},
};

class Connection : public ectest::ProfileTest<ConnectionProfile> {
  protected:
};

TEST_P(Connection, TypesNotBuiltInAreRefusedWithoutUsingASlot) {
    bench::OutputCapture out;
    std::vector<int32_t> types = {-1, 0, 1, 6, 18};
    types.insert(types.end(), GetParam().notBuiltIn.begin(), GetParam().notBuiltIn.end());
    for (int32_t type : types) {
        SCOPED_TRACE(type);
        out.Clear();
        EXPECT_EQ(OpenConnection(type, ConnConfig{}), nullptr);
        EXPECT_EQ(out.Text(), kInvalidType);
    }
    EcConnection* first = test::OpenFakeChip(0x4F85);
    EcConnection* second = test::OpenFakeChip(0x4F85);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    out.Clear();
    EXPECT_EQ(test::OpenFakeChip(0x4F85), nullptr);
    EXPECT_EQ(out.Text(), "Too many connections are open.\n");
    CloseConnection(second);
    EXPECT_EQ(test::OpenFakeChip(0x5D10), second);  // the top slot is reused
}

// Whatever order connections close in, each close gives its own slot back.
TEST_P(Connection, EveryCloseGivesItsSlotBack) {
    struct Case {
        const char* name;
        bool innerFirst;
    };
    for (Case c : {Case{"outer first", false}, Case{"inner first", true}}) {
        SCOPED_TRACE(c.name);
        ResetEcAccessState(*Access());
        EcConnection* inner = test::OpenFakeChip(0x4F85);
        EcConnection* outer = test::OpenFakeChip(0x5D10);
        ASSERT_NE(inner, nullptr);
        ASSERT_NE(outer, nullptr);
        CloseConnection(c.innerFirst ? inner : outer);
        EcConnection* again = test::OpenFakeChip(0x6E01);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->chipId, 0x6E01);
        CloseConnection(again);
        CloseConnection(c.innerFirst ? outer : inner);
        EXPECT_NE(test::OpenFakeChip(0x4F85), nullptr);
        EXPECT_NE(test::OpenFakeChip(0x4F85), nullptr);
    }
}

TEST_P(Connection, FakeChipIdentity) {
    struct Case {
        uint16_t asked, chipId;
        uint8_t chipRev;
    };
    for (Case c : {Case{0x7B52, 0x7B50, 0x10}, Case{0x7BFF, 0x7B50, 0x10},
                   Case{0x4F85, 0x4F85, 0xC0}, Case{0xFFFF, 0xFFFF, 0xC0}}) {
        SCOPED_TRACE(c.asked);
        EcConnection* conn = test::OpenFakeChip(c.asked);
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(conn->chipId, c.chipId);
        EXPECT_EQ(conn->chipRev, c.chipRev);
        EXPECT_EQ(conn->bus->connType, _CONN_FAKE);
        CloseConnection(conn);
        EXPECT_EQ(conn->bus, nullptr);
    }
}

TEST_P(Connection, FakeChipStatusRegistersAndImageEdges) {
    EcConnection* conn = test::OpenFakeChip(0x4F85);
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

TEST_P(Connection, WaitRegOnAFakeChipSucceedsAtOnce) {
    EcConnection* conn = test::OpenFakeChip(0x4F85);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(WaitReg(conn, 0x1000, 0x80, 0x80, nullptr), 1);
}

TEST_P(Connection, WaitRegTimesOutAfterThreeToFourSeconds) {
    bench::Board board;
    board.AddIndexedEc(0x4F85)->Poke(0x1234, 0x5A);
    board.Install();
    EcConnection* conn = test::OpenIndexIo();
    ASSERT_NE(conn, nullptr);
    bench::OutputCapture out;
    uint64_t start = board.Clock().NowUs();
    uint8_t last = 0;
    EXPECT_EQ(WaitReg(conn, 0x1234, 0x01, 0x01, &last), 0);
    uint64_t waited = board.Clock().NowUs() - start;
    EXPECT_GE(waited, 3'000'000u);
    EXPECT_LE(waited, 4'000'010u);
    EXPECT_EQ(last, 0x5A);
    EXPECT_EQ(out.Text(), GetParam().waitRegTimeout);
}

// A register whose bit 7 comes up on its third read.
class ReadyOnThirdRead : public bench::RegisterDevice {
  public:
    // Successive reads give 0x00, 0x00, 0x81. Bit 0 is set besides the awaited bit 7, so the test
    // can tell a whole byte from a masked one.
    uint8_t ReadRegister(uint16_t) override { return ++reads_ >= 3 ? 0x81 : 0x00; }
    void WriteRegister(uint16_t, uint8_t) override {}
    int Reads() const { return reads_; }

  private:
    int reads_ = 0;
};

TEST_P(Connection, WaitRegEndsWhenTheBitsArrive) {
    bench::Board board;
    ReadyOnThirdRead ready;
    board.AddIndexedEc(0x4F85)->AttachRegisters(0x1234, 1, &ready);
    board.Install();
    EcConnection* conn = test::OpenIndexIo();
    ASSERT_NE(conn, nullptr);
    uint8_t last = 0;
    EXPECT_EQ(WaitReg(conn, 0x1234, 0x80, 0x80, &last), 1);
    EXPECT_EQ(last, 0x81);
    EXPECT_EQ(ready.Reads(), 3);
}

TEST_P(Connection, ModifyAndRestore) {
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
    bench::Board board;
    bench::EcChip* chip = board.AddIndexedEc(0x4F85);
    board.Install();
    EcConnection* conn = test::OpenIndexIo();
    ASSERT_NE(conn, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        chip->Poke(0x1500, c.initial);
        uint64_t writesBefore = chip->Counters().writes;
        uint16_t saved = 0x1234;
        ASSERT_EQ(ModifyReg(conn, 0x1500, c.mask, c.value, &saved), 1);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(chip->Peek(0x1500), c.modified);
        ASSERT_EQ(RestoreReg(conn, 0x1500, saved), 1);
        EXPECT_EQ(chip->Peek(0x1500), c.initial);
        EXPECT_EQ(chip->Counters().writes - writesBefore, (c.saved & kRegModified) ? 2u : 0u);
    }
}

TEST_P(Connection, OpenTimeFix) {
    struct Case {
        uint16_t chipId;
        uint8_t reg143F;
        bool fixed;
    };
    const Case cases[] = {
        {0x4F85, 0x3E, true},
        {0x4F85, 0x3D, false},
        {0x6E01, 0xFE, true},
        {0x5D10, 0x3E, false},
        {0x4F92, 0x3E, GetParam().fixes4F9x},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chipId);
        ResetEcAccessState(*Access());
        bench::Board board;
        bench::EcChip* chip = board.AddIndexedEc(c.chipId);
        chip->Poke(0x143F, c.reg143F);
        board.Install();
        ASSERT_NE(test::OpenIndexIo(), nullptr);
        EXPECT_EQ(chip->Peek(0x1027), c.fixed ? 0xD8 : 0x00);
    }
}

TEST_P(Connection, RegisterMapByFamily) {
    for (const MapCase& c : GetParam().maps) {
        SCOPED_TRACE(c.chipId);
        // The map follows from ID and revision alone, with no connection open. The revision column
        // is passed in as well, so a row stands for that pair and not for the whole family.
        RegisterMap map = RegisterMapFor(c.chipId, c.chipRev);
        EXPECT_EQ(map.regMcuReset, c.regMcuReset);
        EXPECT_EQ(map.regEfCtrl, c.regEfCtrl);
        EXPECT_EQ(map.regEfData2, c.regEfData2);
        EXPECT_EQ(map.efPageStride, c.efPageStride);
        EXPECT_EQ(map.efSize, c.efSize);
        EXPECT_EQ(map.regSpiIn, c.regSpiIn);
    }
}

TEST_P(Connection, EmbeddedFlashFamilies) {
    struct Case {
        uint16_t chipId;
        bool ebd;
    };
    // The IDs include edges of the ranges: 0x4F7F still counts as having embedded flash, while
    // 0x4FA0, just past 4F9x, does not.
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
        {0x0C50, GetParam().c5xHasEbdFlash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chipId);
        // Only the ID is filled in and the bus stays null, so the answer must come from the ID
        // without any register access.
        EcConnection conn{};
        conn.chipId = c.chipId;
        EXPECT_EQ(IsEbdFlashChip(&conn), c.ebd ? 1 : 0);
    }
    // The last digit is ignored for 4F8x, but not for every chip: 0x5D11 has no family although
    // 0x5D10 is a chip known to the tables above.
    EXPECT_STREQ(FamilyLabel(FamilyOf(0x4F8A)), "4F8x");
    EXPECT_STREQ(FamilyLabel(FamilyOf(0x5D11)), "unknown");
}

TEST_P(Connection, RegisterTraceShowsBlocksWhenOn) {
    EcConnection* conn = test::OpenFakeChip(0x4F85);
    ASSERT_NE(conn, nullptr);
    bench::OutputCapture out;
    const uint8_t data[3] = {1, 2, 3};
    WriteRegs(conn, 0x1000, data, 3);
    EXPECT_EQ(out.Text(), "");
    SetRegisterTrace(true);
    WriteRegs(conn, 0x1000, data, 3);
    uint8_t buf[10] = {};
    ReadRegs(conn, 0x1000, buf, 10);
    EXPECT_EQ(out.Text(), GetParam().trace);
    ResetEcAccessState(*Access());
    EXPECT_FALSE(RegisterTraceOn());
}

TEST_P(Connection, Hold8051UsesTheFamilyResetRegister) {
    for (uint16_t chipId : {uint16_t{0x4F85}, uint16_t{0x7B50}}) {
        EcConnection* conn = test::OpenFakeChip(chipId);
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
        CloseConnection(conn);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, Connection, testing::ValuesIn(kConnectionProfiles),
                         ectest::ProfileName());

}  // namespace
