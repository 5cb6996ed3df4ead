// Vux over FTDI SPI on scripted FTDI devices: the open that proves the link at 1 MHz and measures
// the acknowledge window at 3 MHz, the exact frames of reads, slow reads, writes and delays, the
// clock's failures and the Disable at close.
#include "debugif/vux_ft_spi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/debugif/vux_ft_fixture.h"

namespace vuxft {
namespace {

const Bytes kSelect = Pins(0x00, 0x0B);
const Bytes kDeselect = Pins(0x08, 0x0B);

// The frame of `tx` out and `rxLen` in.
Bytes Frame(const Bytes& tx, uint16_t rxLen) {
    Bytes body = {0x11, static_cast<uint8_t>(tx.size() - 1), 0x00};
    body.insert(body.end(), tx.begin(), tx.end());
    if (rxLen > 0) {
        body.insert(body.end(), {0x24, static_cast<uint8_t>((rxLen - 1) & 0xFF),
                                 static_cast<uint8_t>((rxLen - 1) >> 8), 0x87});
    }
    return Cat({kSelect, body, kDeselect});
}

// A read of a slow register at 3 MHz clocks in its byte and 60 more.
constexpr size_t kSlowClocked = 61;

// The latency probe's answer: `nacks` NACKs then the ACK.
Bytes ProbeAnswer(size_t nacks) {
    return SpiAck(nacks, {}, CVuxOverFtSpi::kProbeWindow);
}

class VuxFtSpi : public VuxFtTest {
  protected:
    // The open's writes on a hi-speed chip: pins, base clock, 6 MHz.
    void ScriptAdapterOpen() { NoAnswers(3); }
    // One proving attempt at the clock just set: two reads of 0xFF22 with the probe window.
    void ScriptProve() {
        NoAnswer();  // the clock
        for (int i = 0; i < 2; ++i)
            Answer(SpiAck(3, {0x00}, 1 + CVuxOverFtSpi::kProbeWindow));
    }
    // The working clock and its measured window: `nacks` + 4 bytes.
    void ScriptMeasure(size_t nacks) {
        NoAnswer();
        Answer(ProbeAnswer(nacks));
    }
    // The rest of the open: ID byte, chip ID with the slow window (the family is not known
    // yet), the status. The reads of 0x0508 and 0x0509 (the third and fourth) answer after
    // `slowNacks` NACKs.
    void ScriptIdentify(uint16_t chipId, size_t slowNacks = 2) {
        Answer({0x5A});
        const Bytes values = CommonIdAnswers(chipId, 0xA1);
        for (size_t i = 0; i < values.size(); ++i)
            Answer(SpiAck(i == 2 || i == 3 ? slowNacks : 2, {values[i]}, kSlowClocked));
        Answer({0x00});
    }
    // A whole open of a chip whose probe answers `nacks` NACKs before its ACK.
    std::unique_ptr<CVuxOverFtSpi> Open(uint16_t chipId = 0x4F85, size_t nacks = 5) {
        AttachBoard();
        ScriptAdapterOpen();
        ScriptProve();
        ScriptMeasure(nacks);
        ScriptIdentify(chipId);
        std::unique_ptr<CVuxOverFtSpi> vux(OpenVuxFtSpi(nullptr));
        EXPECT_NE(vux, nullptr) << output.Text();
        EXPECT_TRUE(ftdi.replies.empty());
        return vux;
    }
};

TEST_F(VuxFtSpi, OpenProvesTheLinkThenMeasuresTheWindow) {
    std::unique_ptr<CVuxOverFtSpi> vux = Open();
    ASSERT_NE(vux, nullptr);
    EXPECT_EQ(output.Text(), "");
    EXPECT_EQ(vux->ChipId(), 0x4F85);
    EXPECT_EQ(vux->IdByte(), 0x5A);
    EXPECT_EQ(vux->AckWindow(), 9);
    EXPECT_EQ(vux->SlowExtra(), 60);
    ASSERT_GE(ftdi.writes.size(), 8u);
    // 1 MHz on the 60 MHz base clock, two reads of 0xFF22 with the 66-byte window, 3 MHz and
    // the probe of 0x00FF00.
    EXPECT_EQ(ftdi.writes[3], (Bytes{0x86, 0x1D, 0x00}));
    EXPECT_EQ(ftdi.writes[4], Frame({0x30, 0x00, 0xFF, 0x22}, 67));
    EXPECT_EQ(ftdi.writes[5], Frame({0x30, 0x00, 0xFF, 0x22}, 67));
    EXPECT_EQ(ftdi.writes[6], (Bytes{0x86, 0x09, 0x00}));
    EXPECT_EQ(ftdi.writes[7], Frame({0x30, 0x00, 0xFF, 0x00}, 66));
    // The ID byte has no acknowledge phase: one byte in. The chip-ID reads come before the
    // family is known, with the slow window.
    EXPECT_EQ(ftdi.writes[8], Frame({0x3E}, 1));
    EXPECT_EQ(ftdi.writes[9], Frame({0x30, 0x00, 0xF0, 0x1C}, kSlowClocked));
    EXPECT_EQ(ftdi.writes.back(), Frame({0x3D}, 1));
}

// Before the family is known any register may be slow: on a 4F85, 0x0508 and 0x0509 are, and
// answer after fifty NACKs, far behind the measured window. So the chip-ID probe's reads clock the
// slow window, and once the family is known a plain register's read the measured one again.
TEST_F(VuxFtSpi, ReadsBeforeTheFamilyIsKnownClockTheSlowWindow) {
    AttachBoard();
    ScriptAdapterOpen();
    ScriptProve();
    ScriptMeasure(5);
    ScriptIdentify(0x4F85, 50);
    std::unique_ptr<CVuxOverFtSpi> vux(OpenVuxFtSpi(nullptr));
    ASSERT_NE(vux, nullptr) << output.Text();
    EXPECT_EQ(output.Text(), "");
    EXPECT_EQ(vux->ChipId(), 0x4F85);
    ASSERT_GE(ftdi.writes.size(), 12u);
    EXPECT_EQ(ftdi.writes[9], Frame({0x30, 0x00, 0xF0, 0x1C}, kSlowClocked));
    EXPECT_EQ(ftdi.writes[11], Frame({0x30, 0x00, 0x05, 0x08}, kSlowClocked));
    ForgetOpen();
    Answer(SpiAck(4, {0x00}, 10));
    uint8_t b = 0xAA;
    ASSERT_EQ(vux->Read(0xF01C, &b, 1), 1) << output.Text();
    EXPECT_EQ(b, 0x00);
    EXPECT_EQ(ftdi.writes.at(0), Frame({0x30, 0x00, 0xF0, 0x1C}, 10));
}

// After synchronisation answers 5F 5F 5F 5F 5F 50 the window is 9: a one-byte read clocks in 10.
TEST_F(VuxFtSpi, OneByteReadIsOneFrameWithTheMeasuredWindow) {
    std::unique_ptr<CVuxOverFtSpi> vux = Open();
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    Answer(SpiAck(4, {0xAB}, 10));
    uint8_t b = 0;
    ASSERT_EQ(vux->Read(0x001234, &b, 1), 1) << output.Text();
    EXPECT_EQ(b, 0xAB);
    ASSERT_EQ(ftdi.writes.size(), 1u);
    EXPECT_EQ(ftdi.writes[0], Cat({Pins(0x00, 0x0B),
                                   {0x11, 0x03, 0x00, 0x30, 0x00, 0x12, 0x34},
                                   {0x24, 0x09, 0x00, 0x87},
                                   Pins(0x08, 0x0B)}));
    EXPECT_EQ(ftdi.log, (std::vector<std::string>{"write 17", "queue", "read 10"}));
}

// Three frames, one write, one read of all their fields; the data come from each field's ACK.
TEST_F(VuxFtSpi, ATransactionIsOneWriteAndOneRead) {
    std::unique_ptr<CVuxOverFtSpi> vux = Open();
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    Answer(Cat({SpiAck(8, {0x11}, 10), SpiAck(0, {0x22}, 10), SpiAck(3, {0x33}, 10)}));
    uint8_t buf[3] = {};
    ASSERT_EQ(vux->Read(0x2000, buf, 3), 1) << output.Text();
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0x11, 0x22, 0x33}));
    ASSERT_EQ(ftdi.writes.size(), 1u);
    EXPECT_EQ(ftdi.writes[0],
              Cat({Frame({0x30, 0x00, 0x20, 0x00}, 10), Frame({0x33}, 10), Frame({0x33}, 10)}));
    const std::string write = "write " + std::to_string(ftdi.writes[0].size());
    EXPECT_EQ(ftdi.log, (std::vector<std::string>{write, "queue", "read 30"}));
}

// A slow register at 3 MHz clocks in 1 + 60 bytes, whatever the measured window.
TEST_F(VuxFtSpi, ASlowReadClocksItsOwnWindow) {
    for (size_t nacks : {5u, 20u}) {
        SCOPED_TRACE(nacks);
        Fresh();
        std::unique_ptr<CVuxOverFtSpi> vux = Open(0x4F85, nacks);
        ASSERT_NE(vux, nullptr);
        ForgetOpen();
        Answer(SpiAck(50, {0xC3}, 61));
        uint8_t b = 0;
        ASSERT_EQ(vux->Read(0xFD00, &b, 1), 1) << output.Text();
        EXPECT_EQ(b, 0xC3);
        EXPECT_EQ(ftdi.writes.at(0), Frame({0x30, 0x00, 0xFD, 0x00}, 61));
    }
}

TEST_F(VuxFtSpi, AWriteClocksNothingIn) {
    std::unique_ptr<CVuxOverFtSpi> vux = Open();
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    const uint8_t b = 0x5A;
    ASSERT_EQ(vux->Write(0x1234, &b, 1), 1);
    ASSERT_EQ(ftdi.writes.size(), 1u);
    EXPECT_EQ(ftdi.writes[0],
              Cat({kSelect, {0x11, 0x04, 0x00, 0x40, 0x00, 0x12, 0x34, 0x5A}, kDeselect}));
    EXPECT_EQ(ftdi.log, std::vector<std::string>{"write 14"});  // no read
}

// Delay(1000) at 3 MHz: 76 writes of 0 to the family's scratch register, 40 clocks each.
TEST_F(VuxFtSpi, DelayKeepsTheBusBusyWithScratchWrites) {
    std::unique_ptr<CVuxOverFtSpi> vux = Open();
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    vux->Begin();
    vux->Delay(1000);
    ASSERT_EQ(vux->End(nullptr, 0), 1);
    Bytes expected;
    for (int i = 0; i < 76; ++i)
        expected = Cat({expected, Frame({0x40, 0x00, 0x14, 0x24, 0x00}, 0)});
    ASSERT_EQ(ftdi.writes.size(), 1u);
    EXPECT_EQ(ftdi.writes[0], expected);
}

TEST_F(VuxFtSpi, MeasuringTheWindow) {
    struct Case {
        const char* name;
        Bytes answer;
        int result;
        int32_t window;  // afterwards
        const char* output;
    };
    const Case cases[] = {
        {"ACK at once", ProbeAnswer(0), 1, 4, ""},
        {"ACK at the last byte", ProbeAnswer(65), 1, 69, ""},
        {"garbage after the NACKs", Cat({Bytes(3, 0x5F), Bytes(63, 0x41)}), 0, 9,
         "Failed to set clock to 3MHz: No 5F and 50\n"},
        {"NACKs only", Bytes(66, 0x5F), 0, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        std::unique_ptr<CVuxOverFtSpi> vux = Open();
        ASSERT_NE(vux, nullptr);
        ForgetOpen();
        NoAnswer();
        Answer(c.answer);
        EXPECT_EQ(vux->SetClock(3000), c.result);
        EXPECT_EQ(vux->AckWindow(), c.window);
        EXPECT_EQ(output.Text(), c.output);
        EXPECT_EQ(ftdi.writes.at(0), (Bytes{0x86, 0x09, 0x00}));
    }
}

// The slow window follows the clock: 60 bytes at 3 MHz, in proportion elsewhere.
TEST_F(VuxFtSpi, TheSlowWindowFollowsTheClock) {
    const struct {
        int32_t kHz;
        int32_t extra;
    } cases[] = {{3000, 60}, {1000, 20}, {6000, 120}, {100, 2}};
    std::unique_ptr<CVuxOverFtSpi> vux = Open();
    ASSERT_NE(vux, nullptr);
    for (const auto& c : cases) {
        NoAnswer();
        Answer(ProbeAnswer(5));
        ASSERT_EQ(vux->SetClock(c.kHz), 1);
        EXPECT_EQ(vux->SlowExtra(), c.extra) << c.kHz;
    }
}

// The 1 MHz clock cannot be set: the adapter says why, then 2 MHz proves the link. The
// adapter's lines are not held back while the link is being tried.
TEST_F(VuxFtSpi, EnableFallsBackToTwoMegahertz) {
    AttachBoard();
    ScriptAdapterOpen();
    ScriptProve();
    ScriptMeasure(5);
    ScriptIdentify(0x4F85);
    ftdi.Fail(ftditest::Call::Write, 4);
    std::unique_ptr<CVuxOverFtSpi> vux(OpenVuxFtSpi(nullptr));
    ASSERT_NE(vux, nullptr);
    EXPECT_EQ(output.Text(),
              "FT_Write() failed -- (4), bytes-written 0\nSetSerialClock(1000KHz) failed\n");
    ASSERT_GE(ftdi.writes.size(), 5u);
    // The failed write put the adapter back in step: pins, hi-speed clock, the clock it had.
    EXPECT_EQ(ftdi.writes[3], (Bytes{0x80, 0x08, 0x0B, 0x8A, 0x97, 0x8D, 0x86, 0x04, 0x00}));
    EXPECT_EQ(ftdi.writes[4], (Bytes{0x86, 0x0E, 0x00}));  // 2 MHz
}

// Disable succeeds only when the target answers 0x8C.
TEST_F(VuxFtSpi, DisableWantsItsAnswer) {
    std::unique_ptr<CVuxOverFtSpi> vux = Open();
    ASSERT_NE(vux, nullptr);
    for (uint8_t answer : {uint8_t{0x8C}, uint8_t{0x00}, uint8_t{0x5F}}) {
        Answer({answer});
        EXPECT_EQ(vux->Disable(), answer == 0x8C ? 1 : 0) << int{answer};
    }
    Answer({0x8C});
}

TEST_F(VuxFtSpi, CloseDisablesTheInterfaceThenClosesTheBoard) {
    std::unique_ptr<CVuxOverFtSpi> vux = Open();
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    Answer({0x8C});
    EXPECT_EQ(vux->Close(), 1);
    EXPECT_EQ(vux->IsConnected(), 0);
    EXPECT_EQ(vux->Opened(), 0);
    ASSERT_EQ(ftdi.writes.size(), 1u);
    EXPECT_EQ(ftdi.writes[0], Frame({0xF3}, 1));
    EXPECT_TRUE(LogHasInOrder("write 14", "close 0"));
    EXPECT_TRUE(ftdi.openNow.empty());
    EXPECT_EQ(output.Text(), "");
    vux->Close();
    EXPECT_EQ(ftdi.writes.size(), 1u);
}

// A disable the target does not answer leaves the interface awake: the close says so and fails,
// and the board is closed all the same.
TEST_F(VuxFtSpi, AFailedDisableFailsTheClose) {
    std::unique_ptr<CVuxOverFtSpi> vux = Open();
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    Answer({0xFF});
    EXPECT_EQ(vux->Close(), 0);
    EXPECT_EQ(output.Text(), "VUX-over-FT_SPI: Failed to disable VUX\n");
    EXPECT_TRUE(ftdi.openNow.empty());
}

// A failed open leaves nothing open: a chip of no family is disabled and its board closed.
TEST_F(VuxFtSpi, AFailedOpenClosesTheBoard) {
    AttachBoard();
    ScriptAdapterOpen();
    ScriptProve();
    ScriptMeasure(5);
    ScriptIdentify(0x7C70);
    Answer({0x8C});  // the Disable
    EXPECT_EQ(OpenVuxFtSpi(nullptr), nullptr);
    EXPECT_EQ(output.Text(), "BuildSlowRegRanges(): unknown chip 7C70\n");
    ASSERT_FALSE(ftdi.writes.empty());
    EXPECT_EQ(ftdi.writes.back(), Frame({0xF3}, 1));
    EXPECT_TRUE(ftdi.openNow.empty());
    EXPECT_EQ(ftdi.closed, std::vector<uint32_t>{0});

    Fresh();
    EXPECT_EQ(OpenVuxFtSpi(nullptr), nullptr);
    EXPECT_EQ(output.Text(), "ERROR: No FTDI board found\n");
}

// The connection type's transport: the board named by its serial number, the chip identified
// again by the library through the link, and the board closed with the connection.
TEST_F(VuxFtSpi, TheConnectionTypeOpensTheBoardItNames) {
    UseVuxTransports();
    ftdi.devices = {{"Tamsel Probe A", "TP0001A", ftdi::kTypeFt2232H},
                    {"Tamsel Probe A", "TP0002A", ftdi::kTypeFt2232H}};
    ScriptAdapterOpen();
    ScriptProve();
    ScriptMeasure(5);
    ScriptIdentify(0x7DA1);
    // The library reads the ID twice more, now with 0x0508 and 0x0509 among the slow registers.
    const Bytes values = CommonIdAnswers(0x7DA1, 0xA1);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < values.size(); ++i)
            Answer(SpiAck(2, {values[i]}, i == 2 || i == 3 ? 61 : 10));
    }
    ConnConfig config{};
    config.ftdiSerial = "TP0002A";
    EcConnection* conn = OpenConnection(_CONN_VUX_FTSPI, config);
    ASSERT_NE(conn, nullptr) << output.Text();
    EXPECT_EQ(conn->chipId, 0x7DA1);
    EXPECT_EQ(ftdi.openNow, std::vector<uint32_t>{1});
    EXPECT_TRUE(ftdi.replies.empty());
    ForgetOpen();
    Answer({0x8C});
    CloseConnection(conn);
    EXPECT_EQ(ftdi.writes, std::vector<Bytes>{Frame({0xF3}, 1)});
    EXPECT_TRUE(ftdi.openNow.empty());

    // Without a board the open ends at the adapter's line.
    Fresh();
    EXPECT_EQ(OpenConnection(_CONN_VUX_FTSPI, ConnConfig{}), nullptr);
    EXPECT_EQ(output.Text(), "ERROR: No FTDI board found\n");
}

}  // namespace
}  // namespace vuxft
