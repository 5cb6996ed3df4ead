// The SPI side of the adapter: chip-select frames, the probe frame, delays made of pin commands,
// and the one write and exact read of every exchange with its time-out on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "debugif/ftdi_adapter.h"
#include "platform/platform.h"
#include "tests/debugif/ftdi_test_fixture.h"

namespace ftditest {
namespace {

using ftdi::kTypeFt2232C;
using ftdi::kTypeFt2232H;

constexpr char kTimeout[] = "ReadExact() timeout!\n";

Bytes Counting(size_t n, uint8_t first = 0) {
    Bytes out(n);
    std::iota(out.begin(), out.end(), first);
    return out;
}

// ---- Frames ----------------------------------------------------------------------------------

struct FrameCase {
    const char* name;
    Bytes tx;
    uint32_t rxLen;
    Bytes body;  // between chip select low and chip select high
};

const Bytes kSelect = Pins(0x00, 0x0B);
const Bytes kDeselect = Pins(0x08, 0x0B);

TEST_F(FtdiTest, SpiFrameSelectsShiftsAndDeselects) {
    const FrameCase cases[] = {
        {"empty", {}, 0, {}},
        {"out only", {0xAA, 0x55}, 0, {0x11, 0x01, 0x00, 0xAA, 0x55}},
        {"in only", {}, 3, {0x24, 0x02, 0x00, 0x87}},
        {"one each", {0x5A}, 1, {0x11, 0x00, 0x00, 0x5A, 0x24, 0x00, 0x00, 0x87}},
        {"probe sized", {1, 2, 3, 4}, 66, {0x11, 0x03, 0x00, 1, 2, 3, 4, 0x24, 0x41, 0x00, 0x87}},
    };
    CMyFtSpi spi;
    OpenOn(spi, kTypeFt2232H);
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteStream stream = {0xEE};  // a frame is appended to what is there
        spi.AppendSpiFrame(stream, c.tx.data(), uint32_t(c.tx.size()), c.rxLen);
        EXPECT_EQ(stream, Cat({{0xEE}, kSelect, c.body, kDeselect}));
        EXPECT_EQ(spi.PinValue(), 0x08);
    }
}

TEST_F(FtdiTest, SpiFrameLengthsUseBothBytes) {
    const struct {
        uint32_t len;
        uint8_t low, high;
    } cases[] = {{256, 0xFF, 0x00}, {257, 0x00, 0x01}, {4096, 0xFF, 0x0F}, {65536, 0xFF, 0xFF}};
    CMyFtSpi spi;
    OpenOn(spi, kTypeFt2232H);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        const Bytes tx(c.len, 0xC3);
        ByteStream stream;
        spi.AppendSpiFrame(stream, tx.data(), c.len, c.len);
        ASSERT_EQ(stream.size(), 3 + 3 + c.len + 4 + 3);
        EXPECT_EQ(Bytes(stream.begin() + 3, stream.begin() + 6), (Bytes{0x11, c.low, c.high}));
        EXPECT_EQ(Bytes(stream.end() - 7, stream.end() - 3), (Bytes{0x24, c.low, c.high, 0x87}));
    }
}

TEST_F(FtdiTest, SpiProbeIsOneFrameOfFourOutAndSixtySixIn) {
    CMyFtSpi spi;
    OpenOn(spi, kTypeFt2232H);
    const uint8_t tx[4] = {0xF0, 0x01, 0x02, 0x03};
    ftdi.replies.push_back({Counting(66, 0x40), 2});
    uint8_t rx[66] = {};
    EXPECT_EQ(spi.SpiProbe(tx, rx), 1);
    ASSERT_EQ(ftdi.writes.size(), 1u);
    EXPECT_EQ(ftdi.writes[0], Cat({kSelect,
                                   {0x11, 0x03, 0x00, 0xF0, 0x01, 0x02, 0x03},
                                   {0x24, 0x41, 0x00, 0x87},
                                   kDeselect}));
    EXPECT_EQ(Bytes(rx, rx + 66), Counting(66, 0x40));
    EXPECT_EQ(output.Text(), "");
}

// Two frames in one write come back in frame order through one read of their sum.
TEST_F(FtdiTest, ConcatenatedFramesAreOneExchange) {
    CMyFtSpi spi;
    OpenOn(spi, kTypeFt2232H);
    ByteStream stream;
    const uint8_t cmd[2] = {0x03, 0x10};
    spi.AppendSpiFrame(stream, cmd, 2, 3);
    spi.AppendSpiFrame(stream, cmd, 1, 2);
    ftdi.replies.push_back({{1, 2, 3, 4, 5}});
    ftdi.pollLimit = 2;
    uint8_t rx[5] = {};
    EXPECT_EQ(spi.WriteRead(stream.data(), uint32_t(stream.size()), rx, 5), 1);
    EXPECT_EQ(ftdi.writes, std::vector<Bytes>{stream});
    EXPECT_EQ(Bytes(rx, rx + 5), (Bytes{1, 2, 3, 4, 5}));
}

// A chip takes no more commands once the answers it holds for the host fill its buffer, and the
// host reads nothing while it writes: a stream of more answers goes in pieces that end with a
// frame, each piece's answers within the buffer and read before the next piece is written. The
// pieces together are the stream, the answers arrive in frame order, and a stream that answers
// nothing goes whole however long it is.
TEST_F(FtdiTest, AStreamGoesInPiecesWhoseAnswersFitTheChipsBuffer) {
    const struct {
        const char* name;
        uint32_t type;
        uint32_t buffer;
        uint32_t rxLen;  // of each frame
    } cases[] = {
        {"FT2232H", ftdi::kTypeFt2232H, 4096, 10},
        {"FT4232H", ftdi::kTypeFt4232H, 2048, 10},
        {"FT2232D", kTypeFt2232C, 128, 10},
        {"FT2232D slow reads", kTypeFt2232C, 128, 61},
        {"writes only", ftdi::kTypeFt2232H, 4096, 0},
    };
    constexpr size_t kFrames = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        CMyFtSpi spi;
        OpenOn(spi, c.type);
        ByteStream stream;
        const uint8_t cmd[5] = {0x40, 0x00, 0x14, 0x10, 0x5A};
        for (size_t i = 0; i < kFrames; ++i)
            spi.AppendSpiFrame(stream, cmd, c.rxLen ? 1 : 5, c.rxLen);
        // Each frame answers its number, as many times as it clocks in.
        size_t answered = 0;
        std::vector<uint32_t> pieceAnswers;
        ftdi.answer = [&](const Bytes& written) {
            const size_t frames = static_cast<size_t>(std::count(written.begin(), written.end(), 0x87));
            pieceAnswers.push_back(static_cast<uint32_t>(frames * c.rxLen));
            Bytes bytes;
            for (size_t f = 0; f < frames; ++f, ++answered)
                bytes.insert(bytes.end(), c.rxLen, static_cast<uint8_t>(answered));
            return bytes;
        };
        const uint32_t total = static_cast<uint32_t>(kFrames * c.rxLen);
        std::vector<uint8_t> rx(total + 1);
        ASSERT_EQ(spi.WriteRead(stream.data(), uint32_t(stream.size()), rx.data(), total), 1)
            << output.Text();
        Bytes joined;
        for (const Bytes& piece : ftdi.writes) {
            joined.insert(joined.end(), piece.begin(), piece.end());
            EXPECT_EQ(Bytes(piece.end() - 3, piece.end()), kDeselect);
        }
        EXPECT_EQ(joined, stream);
        const size_t least = c.rxLen ? (total + c.buffer - 1) / c.buffer : 1;
        EXPECT_GE(ftdi.writes.size(), least);
        EXPECT_LE(ftdi.writes.size(), least + least / 8 + 1);  // the pieces are filled
        for (uint32_t answers : pieceAnswers)
            EXPECT_LE(answers, c.buffer);
        for (size_t i = 0; i < total; ++i)
            ASSERT_EQ(rx[i], static_cast<uint8_t>(i / c.rxLen)) << i;
        EXPECT_EQ(output.Text(), "");
    }
}

// ---- Delays ----------------------------------------------------------------------------------

TEST_F(FtdiTest, DelayIsCopiesOfThePinCommand) {
    const struct {
        uint32_t type;
        uint32_t us;
        size_t commands;
    } cases[] = {
        {kTypeFt2232H, 200, 1000}, {kTypeFt2232C, 200, 67}, {kTypeFt2232H, 20, 100},
        {kTypeFt2232C, 20, 7},     {kTypeFt2232H, 1, 5},    {kTypeFt2232C, 1, 1},
        {kTypeFt2232C, 3, 1},      {kTypeFt2232C, 0, 0},    {kTypeFt2232H, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.us << " us");
        Fresh();
        CMyFtSpi spi;
        OpenOn(spi, c.type);
        ByteStream stream = {0xEE};
        spi.AppendDelayUs(stream, c.us);
        EXPECT_EQ(stream, Cat({{0xEE}, Pins(0x08, 0x0B, c.commands)}));
    }
}

// ---- WriteRead and ReadExact -----------------------------------------------------------------

// A failed or short write is not followed by a read of its answer: the MPSSE is reset, whatever
// still comes is thrown away, and the pins and the clock are set again.
TEST_F(FtdiTest, WriteReadReportsAFailedOrShortWrite) {
    const struct {
        bool fail;
        uint32_t limit;
        const char* output;
    } cases[] = {
        {true, UINT32_MAX, "FT_Write() failed -- (4), bytes-written 0\n"},
        {false, 3, "FT_Write() failed -- (0), bytes-written 3\n"},
        {false, 0, "FT_Write() failed -- (0), bytes-written 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        Fresh();
        CMyFtSpi spi;
        OpenOn(spi, kTypeFt2232H);
        if (c.fail) ftdi.Fail(Call::Write);
        ftdi.writeLimit = c.limit;
        ftdi.replies.push_back({{1, 2}});
        const uint8_t tx[5] = {};
        uint8_t rx[2] = {};
        EXPECT_EQ(spi.WriteRead(tx, 5, rx, 2), 0);
        EXPECT_EQ(output.Text(), c.output);
        EXPECT_EQ(rx[0], 0) << "no read after it";
        EXPECT_TRUE(ftdi.LoggedInOrder("bitmode 00 00", "bitmode 00 02"));
        EXPECT_TRUE(ftdi.LoggedInOrder("bitmode 00 02", "write 9"))
            << "pins, hi-speed clock, 6 MHz";
    }
}

TEST_F(FtdiTest, WriteReadWithoutAnAnswerOnlyWrites) {
    CMyFtSpi spi;
    OpenOn(spi, kTypeFt2232H);
    const uint8_t tx[3] = {0x80, 0x08, 0x0B};
    uint8_t rx[1];
    EXPECT_EQ(spi.WriteRead(tx, 3, nullptr, 4), 1);
    EXPECT_EQ(spi.WriteRead(tx, 3, rx, 0), 1);
    EXPECT_EQ(ftdi.log, (std::vector<std::string>{"write 3", "write 3"}));
}

TEST_F(FtdiTest, ReadExactOfNothingTouchesNoDevice) {
    CMyFtSpi spi;
    OpenOn(spi, kTypeFt2232H);
    EXPECT_EQ(spi.ReadExact(nullptr, 0), 1);
    EXPECT_TRUE(ftdi.log.empty());
}

// What arrives in pieces, after a failed read or late within the time allowed is collected; no
// read takes more than was asked for.
TEST_F(FtdiTest, ReadExactCollectsWhatArrives) {
    const struct {
        const char* name;
        uint32_t pollLimit;
        int failRead;      // nth read fails (0: none)
        uint32_t afterMs;  // arrival after the write
        size_t sent;       // the chip sends this many, 10 are asked for
    } cases[] = {
        {"at once", UINT32_MAX, 0, 0, 10},
        {"in pieces", 3, 0, 0, 10},
        {"after a failed read", 4, 1, 0, 10},
        {"late", UINT32_MAX, 0, 4000, 10},
        {"in the last pass", UINT32_MAX, 0, 5001, 10},
        {"more than asked", 7, 0, 0, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        CMyFtSpi spi;
        OpenOn(spi, kTypeFt2232H);
        ftdi.pollLimit = c.pollLimit;
        if (c.failRead) ftdi.Fail(Call::Read, c.failRead);
        ftdi.replies.push_back({Counting(c.sent, 0x10), c.afterMs});
        const uint8_t tx[1] = {0x87};
        uint8_t rx[10] = {};
        EXPECT_EQ(spi.WriteRead(tx, 1, rx, 10), 1);
        EXPECT_EQ(Bytes(rx, rx + 10), Counting(10, 0x10));
        EXPECT_EQ(ftdi.Unread(), c.sent - 10);
        EXPECT_EQ(output.Text(), "");
    }
}

TEST_F(FtdiTest, ReadExactGivesUpAfterFiveSecondsAndOneMorePass) {
    const struct {
        const char* name;
        size_t sent;
        uint32_t afterMs;
    } cases[] = {{"nothing", 0, 0}, {"too few", 3, 0}, {"too late", 4, 5002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        CMyFtSpi spi;
        OpenOn(spi, kTypeFt2232H);
        ftdi.replies.push_back({Counting(c.sent), c.afterMs});
        const uint64_t start = NowMs();
        const uint8_t tx[1] = {0x87};
        uint8_t rx[4] = {};
        EXPECT_EQ(spi.WriteRead(tx, 1, rx, 4), 0);
        EXPECT_EQ(output.Text(), kTimeout);
        // The pass that starts at 5000 ms is the last, and it costs one poll; then the resync
        // waits out 20 ms of quiet for late answers, in polls 2 ms apart.
        EXPECT_GE(NowMs() - start, 5000 + ScriptedFtdi::kPollMs + 20);
        EXPECT_LE(NowMs() - start, 5000 + ScriptedFtdi::kPollMs + 22);
        // Once nothing came for 2 ms the polls are a millisecond's sleep apart.
        EXPECT_LE(std::count(ftdi.log.begin(), ftdi.log.end(), "queue"), 2600);
    }
}

// Once an interrupt is pending a read waits only while bytes keep coming: one that trickles in
// over 300 ms is collected whole, one whose first byte is 150 ms away is given up after 100 ms.
// A shorter read time-out ends a read sooner whatever is pending.
TEST_F(FtdiTest, ReadExactWaitsLessOnceInterruptedOrWhenToldTo) {
    const struct {
        const char* name;
        bool interrupted;
        uint32_t timeoutMs;
        uint32_t afterMs;
        uint32_t pollLimit;
        int result;
        uint64_t tookAtMostMs;
    } cases[] = {
        {"trickling in, interrupted", true, 5000, 0, 1, 1, 400},
        {"late, interrupted", true, 5000, 150, UINT32_MAX, 0, 100 + 25},
        {"late, not interrupted", false, 5000, 150, UINT32_MAX, 1, 160},
        {"late, a 100 ms time-out", false, 100, 150, UINT32_MAX, 0, 100 + 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        CMyFtSpi spi;
        OpenOn(spi, kTypeFt2232H);
        spi.SetReadTimeout(c.timeoutMs);
        ftdi.pollLimit = c.pollLimit;
        ftdi.replies.push_back({Counting(300), c.afterMs});
        plat::ResetInterrupts();
        plat::HoldInterrupts();
        if (c.interrupted) plat::RaiseInterrupt();
        const uint64_t start = NowMs();
        const uint8_t tx[1] = {0x87};
        std::vector<uint8_t> rx(300);
        EXPECT_EQ(spi.WriteRead(tx, 1, rx.data(), 300), c.result);
        EXPECT_LE(NowMs() - start, c.tookAtMostMs);
        EXPECT_EQ(output.Text(), c.result ? "" : kTimeout);
        plat::ResetInterrupts();
    }
}

TEST_F(FtdiTest, ReadExactStopsAtAFailedQueueQuery) {
    CMyFtSpi spi;
    OpenOn(spi, kTypeFt2232H);
    ftdi.replies.push_back({{1, 2, 3, 4}});
    ftdi.pollLimit = 2;
    ftdi.Fail(Call::Queue, 2);
    const uint8_t tx[1] = {0x87};
    uint8_t rx[4] = {};
    EXPECT_EQ(spi.WriteRead(tx, 1, rx, 4), 0);
    EXPECT_EQ(output.Text(), "ft_GetQueueStatus() failed!\n");
    EXPECT_EQ(std::count(ftdi.log.begin(), ftdi.log.end(), "queue"), 2);
}

TEST_F(FtdiTest, AClosedAdapterWritesNothing) {
    CMyFtSpi spi;
    const uint8_t tx[1] = {0x87};
    uint8_t rx[1];
    EXPECT_EQ(spi.WriteRead(tx, 1, rx, 1), 0);
    EXPECT_EQ(spi.ReadExact(rx, 1), 0);
    EXPECT_EQ(output.Text(),
              "FT_Write() failed -- (1), bytes-written 0\nft_GetQueueStatus() failed!\n");
    EXPECT_TRUE(ftdi.log.empty());
}

}  // namespace
}  // namespace ftditest
