// Vux over FTDI I2C on scripted FTDI devices: each command a write transaction and, when it
// answers, a repeated start and a read of its acknowledge byte and data after a pause; the
// answers' framing with one byte before the data; the delay's write count; the 0x1437 step of
// 4F8x and 4F9x at open and its undo at close.
#include "debugif/vux_ft_i2c.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/debugif/vux_ft_fixture.h"

namespace vuxft {
namespace {

constexpr uint8_t kAdr = 0xC8;

// The adapter's primitives from the idle lines (SCL and SDA high and released, chip select high
// and driven) of a hi-speed chip, to compose the streams a carrier should write.
class IdleBus : public CMyFtI2c {
  public:
    IdleBus() {
        pinValue_ = 0x0B;
        pinDir_ = 0x08;
        highSpeed_ = 1;
    }
};

// The stream of one command to the EC at kAdr: its bytes written and, when `pauseUs` is given,
// a repeated start, the pause, the acknowledge byte read with ACK and the data byte with NACK.
Bytes CommandStream(const Bytes& command, int pauseUs = -1) {
    IdleBus bus;
    bus.AppendStart();
    bus.WriteByte(kAdr);
    for (uint8_t byte : command)
        bus.WriteByte(byte);
    if (pauseUs >= 0) {
        bus.AppendStart();
        bus.WriteByte(kAdr | 1);
        bus.AppendDelayUs(bus.CmdStream(), static_cast<uint32_t>(pauseUs));
        bus.ReadByte(false);
        bus.ReadByte(true);
    }
    bus.AppendStop();
    return bus.CmdStream();
}

// The bytes of an MPSSE command of the adapter's I2C streams, its opcode included.
size_t CommandLength(uint8_t op) {
    switch (op) {
        case 0x80:  // pins: value, direction
        case 0x24:  // one byte in: length
        case 0x13:  // bits out: length, bits
            return 3;
        case 0x11:  // one byte out: length, the byte
            return 4;
        case 0x22:  // bits in: length
            return 2;
        default:  // send immediate
            return 1;
    }
}

// The commands of a stream other than pin commands: the shifts and send-immediates, one
// entry each.
std::vector<Bytes> Shifts(const Bytes& stream) {
    std::vector<Bytes> shifts;
    size_t at = 0;
    while (at < stream.size()) {
        uint8_t op = stream[at];
        size_t len = CommandLength(op);
        if (op != 0x80) shifts.emplace_back(stream.begin() + at, stream.begin() + at + len);
        at += len;
    }
    return shifts;
}

class VuxFtI2c : public VuxFtTest {
  protected:
    // The adapter's open: pins, base clock, 6 MHz, 100 kHz and the idle lines.
    void ScriptAdapterOpen() { NoAnswers(5); }
    // A command of `len` bytes whose transaction reads `read` back.
    void Command(size_t len, const Bytes& read) {
        Answer(I2cAnswer(read.empty() ? 1 + len : 2 + len, read));
    }
    void ScriptRead(uint8_t value) { Command(4, {0x50, value}); }
    void ScriptWrite() { Command(5, {}); }
    // A change of 0x1437 from `from` to `to`: two reads agree on the old value, the write, two
    // reads agree on the new one.
    void ScriptChange1437(uint8_t from, uint8_t to) {
        ScriptRead(from);
        ScriptRead(from);
        ScriptWrite();
        ScriptRead(to);
        ScriptRead(to);
    }
    // Enable's clock, the ID byte, the chip ID and the status.
    void ScriptIdentify(uint16_t chipId) {
        NoAnswer();
        Command(1, {0x5A});
        for (uint8_t value : CommonIdAnswers(chipId, 0xA1))
            ScriptRead(value);
        Command(1, {0x00});
    }
    std::unique_ptr<CVuxOverFtI2c> Open(uint16_t chipId, uint8_t reg1437 = 0x06) {
        AttachBoard();
        ScriptAdapterOpen();
        ScriptIdentify(chipId);
        if (Takes1437(chipId)) ScriptChange1437(reg1437, reg1437 | 0x01);
        std::unique_ptr<CVuxOverFtI2c> vux(OpenVuxFtI2c(kAdr, nullptr));
        EXPECT_NE(vux, nullptr) << output.Text();
        EXPECT_TRUE(ftdi.replies.empty());
        return vux;
    }
    static bool Takes1437(uint16_t chipId) {
        return (chipId & 0xFFF0) == 0x4F80 || (chipId & 0xFFF0) == 0x4F90;
    }
};

// Start, 0xC8 and the command, repeated start, 0xC9, 20 us with SCL low, the acknowledge byte
// read with ACK, the data byte with NACK, stop.
TEST_F(VuxFtI2c, OneByteReadIsAWriteThenARead) {
    std::unique_ptr<CVuxOverFtI2c> vux = Open(0x7DA1);
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    ScriptRead(0x12);
    uint8_t b = 0;
    ASSERT_EQ(vux->Read(0x001234, &b, 1), 1) << output.Text();
    EXPECT_EQ(b, 0x12);

    ASSERT_EQ(ftdi.writes.size(), 1u);
    EXPECT_EQ(ftdi.writes[0], CommandStream({0x30, 0x00, 0x12, 0x34}, 20));

    const Bytes ackIn = {0x22, 0x00};
    const Bytes now = {0x87};
    const std::vector<Bytes> shifts = {
        {0x11, 0x00, 0x00, 0xC8}, ackIn, now,
        {0x11, 0x00, 0x00, 0x30}, ackIn, now,
        {0x11, 0x00, 0x00, 0x00}, ackIn, now,
        {0x11, 0x00, 0x00, 0x12}, ackIn, now,
        {0x11, 0x00, 0x00, 0x34}, ackIn, now,
        {0x11, 0x00, 0x00, 0xC9}, ackIn, now,
        {0x24, 0x00, 0x00},       now,   {0x13, 0x00, 0x00},
        {0x24, 0x00, 0x00},       now,   {0x13, 0x00, 0x80},
    };
    EXPECT_EQ(Shifts(ftdi.writes[0]), shifts);
    EXPECT_EQ(ftdi.log, (std::vector<std::string>{"write " + std::to_string(ftdi.writes[0].size()),
                                                  "queue", "read 8"}));
}

// One byte before the data: an answer that NACKs first leaves no room for its data, so the read
// fails rather than leave the caller's byte as it was.
TEST_F(VuxFtI2c, TheAcknowledgeByteComesFirst) {
    struct Case {
        const char* name;
        Bytes answer;
        int result;
        uint8_t value;
        const char* output;
    };
    const Case cases[] = {
        {"ACK then data", {0x50, 0x12}, 1, 0x12, ""},
        {"NACK then ACK", {0x5F, 0x50}, 0, 0xEE, "VUX-over-FT_I2C: No 50(ACK) detected!\n"},
        {"NACKs only", {0x5F, 0x5F}, 0, 0xEE, "VUX-over-FT_I2C: No 50(ACK) detected!\n"},
        {"garbage", {0x41, 0x12}, 0, 0xEE, "VUX-over-FT_I2C: No 5F..50(NACK..ACK) detected!\n"},
    };
    std::unique_ptr<CVuxOverFtI2c> vux = Open(0x7DA1);
    ASSERT_NE(vux, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetOpen();
        Command(4, c.answer);
        uint8_t b = 0xEE;
        EXPECT_EQ(vux->Read(0x2000, &b, 1), c.result);
        EXPECT_EQ(b, c.value);
        EXPECT_EQ(output.Text(), c.output);
    }
}

// A slow register waits 200 us before the answer is read; a write reads nothing but the
// acknowledge bits of its bytes.
TEST_F(VuxFtI2c, SlowReadsWaitLongerAndWritesReadNoAnswer) {
    std::unique_ptr<CVuxOverFtI2c> vux = Open(0x7DA1);
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    ScriptRead(0x77);
    uint8_t b = 0;
    ASSERT_EQ(vux->Read(0x0480, &b, 1), 1);
    EXPECT_EQ(ftdi.writes.at(0), CommandStream({0x30, 0x00, 0x04, 0x80}, 200));

    ForgetOpen();
    ScriptWrite();
    const uint8_t value = 0x5A;
    ASSERT_EQ(vux->Write(0x0480, &value, 1), 1);
    EXPECT_EQ(ftdi.writes.at(0), CommandStream({0x40, 0x00, 0x04, 0x80, value}));
    EXPECT_EQ(ftdi.log.back(), "read 6");  // the acknowledge bits alone
}

// Delay(1000) at 100 kHz: 3 writes of 0 to the family's scratch register.
TEST_F(VuxFtI2c, DelayAtOneHundredKilohertz) {
    std::unique_ptr<CVuxOverFtI2c> vux = Open(0x7DA1);
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    Answer(I2cAnswer(18, {}));
    vux->Begin();
    vux->Delay(1000);
    ASSERT_EQ(vux->End(nullptr, 0), 1) << output.Text();
    const Bytes write = CommandStream({0x40, 0x00, 0x14, 0x24, 0x00});
    EXPECT_EQ(ftdi.writes.at(0), Cat({write, write, write}));
}

// The 4F8x and 4F9x get bit 0 of 0x1437 set at open and cleared at close, before the board is
// let go, each change made from a value two reads agreed on and read back twice; other chips are
// left alone.
TEST_F(VuxFtI2c, Register1437IsSetAtOpenAndClearedAtClose) {
    struct Case {
        uint16_t chipId;
        bool takes;
    };
    for (const Case& c : {Case{0x4F85, true}, Case{0x4F92, true}, Case{0x7DA1, false}}) {
        SCOPED_TRACE(c.chipId);
        Fresh();
        std::unique_ptr<CVuxOverFtI2c> vux = Open(c.chipId, 0x06);
        ASSERT_NE(vux, nullptr);
        const Bytes set = CommandStream({0x40, 0x00, 0x14, 0x37, 0x07});
        const Bytes clear = CommandStream({0x40, 0x00, 0x14, 0x37, 0x86});
        const Bytes read = CommandStream({0x30, 0x00, 0x14, 0x37}, 20);
        if (c.takes) {
            ASSERT_GE(ftdi.writes.size(), 5u);
            const std::vector<Bytes> last5(ftdi.writes.end() - 5, ftdi.writes.end());
            EXPECT_EQ(last5, (std::vector<Bytes>{read, read, set, read, read}));
        }
        ForgetOpen();
        if (c.takes) ScriptChange1437(0x87, 0x86);
        EXPECT_EQ(vux->Close(), 1);
        EXPECT_EQ(output.Text(), "");
        EXPECT_EQ(ftdi.writes.size(), c.takes ? 5u : 0u);
        EXPECT_TRUE(ftdi.openNow.empty());
        if (!c.takes) continue;
        EXPECT_EQ(ftdi.writes[2], clear);
        EXPECT_TRUE(LogHasInOrder("write " + std::to_string(ftdi.writes[4].size()), "close 0"));
    }
}

// A clear that reads back as another value than the one written (a garbled write) is written
// again, with the value the first reads agreed on, never with bits of the garbled one; reads that
// disagree are read again before anything is written.
TEST_F(VuxFtI2c, AClearThatDoesNotReadBackIsWrittenAgain) {
    std::unique_ptr<CVuxOverFtI2c> vux = Open(0x4F85, 0x06);
    ASSERT_NE(vux, nullptr);
    ForgetOpen();
    for (uint8_t value : {uint8_t{0x87}, uint8_t{0x97}, uint8_t{0x87}, uint8_t{0x87}})  // 0x97 disagrees with the read before it
        ScriptRead(value);
    ScriptWrite();
    ScriptRead(0x82);  // what the garbled write left
    ScriptRead(0x82);
    ScriptWrite();
    ScriptRead(0x86);
    ScriptRead(0x86);
    EXPECT_EQ(vux->Close(), 1);
    EXPECT_EQ(output.Text(), "");
    const Bytes clear = CommandStream({0x40, 0x00, 0x14, 0x37, 0x86});
    ASSERT_EQ(ftdi.writes.size(), 10u);
    EXPECT_EQ(ftdi.writes[4], clear);
    EXPECT_EQ(ftdi.writes[7], clear);
}

// A 0x1437 that never answers fails the open after its eight reads, the first failure's line
// and one that names the step; the board is closed, and as nothing was written nothing is
// cleared.
TEST_F(VuxFtI2c, AFailed1437StepFailsTheOpen) {
    AttachBoard();
    ScriptAdapterOpen();
    ScriptIdentify(0x4F85);
    for (int i = 0; i < 8; ++i)
        Command(4, {0x5F, 0x5F});
    EXPECT_EQ(OpenVuxFtI2c(kAdr, nullptr), nullptr);
    EXPECT_EQ(output.Text(),
              "VUX-over-FT_I2C: No 50(ACK) detected!\n"
              "VUX-over-FT_I2C: bit 0 of 0x1437 could not be set\n");
    EXPECT_TRUE(ftdi.openNow.empty());
    EXPECT_TRUE(ftdi.replies.empty());
    ASSERT_FALSE(ftdi.log.empty());
    EXPECT_EQ(ftdi.log.back(), "close 0");
}

// A target that does not answer its address: the link comes up (on I2C that is the clock), the
// ID byte is refused, and the board is closed again.
TEST_F(VuxFtI2c, AnAbsentTargetFailsTheOpen) {
    AttachBoard();
    ScriptAdapterOpen();
    NoAnswer();
    Answer({0x01, 0x01, 0x01, 0xFF});
    EXPECT_EQ(OpenVuxFtI2c(kAdr, nullptr), nullptr);
    EXPECT_EQ(output.Text(), "No I2C ACK!\nReadId() of VUX failed\n");
    EXPECT_TRUE(ftdi.openNow.empty());
    EXPECT_EQ(ftdi.closed, std::vector<uint32_t>{0});
}

// The connection type's transport speaks to the EC's address of the configuration.
TEST_F(VuxFtI2c, TheConnectionTypeUsesTheConfiguredAddress) {
    UseVuxTransports();
    AttachBoard();
    ScriptAdapterOpen();
    ScriptIdentify(0x7DA1);
    for (int pass = 0; pass < 2; ++pass) {
        for (uint8_t value : CommonIdAnswers(0x7DA1, 0xA1))
            ScriptRead(value);
    }
    ConnConfig config{};
    config.i2cAdr = 0xCA;
    EcConnection* conn = OpenConnection(_CONN_VUX_FTI2C, config);
    ASSERT_NE(conn, nullptr) << output.Text();
    EXPECT_EQ(conn->chipId, 0x7DA1);
    EXPECT_TRUE(ftdi.replies.empty());
    ASSERT_FALSE(ftdi.writes.empty());
    const std::vector<Bytes> shifts = Shifts(ftdi.writes.back());
    ASSERT_GE(shifts.size(), 1u);
    EXPECT_EQ(shifts[0], (Bytes{0x11, 0x00, 0x00, 0xCA}));
    ForgetOpen();
    CloseConnection(conn);
    EXPECT_TRUE(ftdi.writes.empty());
    EXPECT_TRUE(ftdi.openNow.empty());
}

}  // namespace
}  // namespace vuxft
