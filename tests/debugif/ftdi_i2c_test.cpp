// The I2C side of the adapter: the bus made of pin and shift commands, the exact bytes of each
// primitive, and a transaction's acknowledge checks and delivery of the bytes read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "debugif/ftdi_adapter.h"
#include "tests/debugif/ftdi_test_fixture.h"

namespace ftditest {
namespace {

using ftdi::kTypeFt2232C;
using ftdi::kTypeFt2232H;

constexpr char kNoAck[] = "No I2C ACK!\n";

// The I2C adapter with a look at its lock from another thread.
class I2cAdapter : public CMyFtI2c {
  public:
    // Tries the lock from a second thread, because the calling thread cannot ask for itself:
    // try_lock on a plain mutex it already holds is undefined, and on a recursive one it succeeds.
    // The thread that takes the lock also gives it back, so the probe leaves the lock as it found
    // it.
    bool LockFree() {
        bool free = false;
        std::thread other([&] {
            free = lock_.try_lock();
            if (free) lock_.unlock();
        });
        // The other thread writes free through a reference capture, so the join must come before
        // it is read.
        other.join();
        return free;
    }
};

// ---- Open ------------------------------------------------------------------------------------

TEST_F(FtdiTest, I2cOpenSetsOneHundredKilohertzAndLeavesTheLinesIdle) {
    // The divisor goes low byte first. It is the base in kHz over the wanted clock, less one:
    // 30000 / 100 - 1 = 299 = 0x012B on the high-speed chip, 6000 / 100 - 1 = 59 = 0x003B on the
    // other.
    const struct {
        uint32_t type;
        Bytes divisor;
    } cases[] = {{kTypeFt2232H, {0x86, 0x2B, 0x01}}, {kTypeFt2232C, {0x86, 0x3B, 0x00}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Fresh();
        ftdi.devices = {{"Tamsel Burner A", "TB1", c.type}};
        I2cAdapter i2c;
        EXPECT_EQ(i2c.Open(nullptr), 1);
        ASSERT_GE(ftdi.writes.size(), 3u);
        // Earlier writes prepare the chip as for SPI; only the last two are the I2C settings. The
        // size check above keeps end() - 2 inside the vector.
        const std::vector<Bytes> last(ftdi.writes.end() - 2, ftdi.writes.end());
        // SCL high, SDA high, then both released to their pull-ups.
        const Bytes idle = Cat({Pins(0x09, 0x0B), Pins(0x0B, 0x0B), Pins(0x0B, 0x08)});
        EXPECT_EQ(last, (std::vector<Bytes>{c.divisor, idle}));
        EXPECT_EQ(i2c.ClockKHz(), 100);
        EXPECT_TRUE(i2c.LockFree());
        EXPECT_EQ(output.Text(), "");
    }
}

// With no device listed the search for a board fails first, so no I2C setting may be written, and
// the lock must be free after this early return as well.
TEST_F(FtdiTest, I2cOpenStopsWhereTheSpiOpenFails) {
    I2cAdapter i2c;
    EXPECT_EQ(i2c.Open(nullptr), 0);
    EXPECT_EQ(output.Text(), "ERROR: No FTDI board found\n");
    EXPECT_TRUE(ftdi.writes.empty());
    EXPECT_TRUE(i2c.LockFree());
}

// ---- Primitives ------------------------------------------------------------------------------

// From the idle lines (SCL and SDA high, both released, CS high and driven).
constexpr uint8_t kIdleValue = 0x0B;
// A 1 in the direction byte drives the pin. With 0x08 only CS is driven; SCL (bit 0) and SDA (bit
// 1) are left to their pull-ups, although the value byte still holds 1 for both.
constexpr uint8_t kIdleDir = 0x08;

// append runs on an idle bus; value and dir are the adapter's own record of the pins afterwards.
// Later pin commands start from that record, so a wrong one would spoil what follows even if this
// stream were right.
struct PrimitiveCase {
    const char* name;
    std::function<void(CMyFtI2c&)> append;
    Bytes stream;
    uint8_t value, dir;  // the pins afterwards
};

// Reads the acknowledge: 0x22 clocks bits in, with the count sent as one less than wanted, so 0x00
// means a single bit. 0x87 makes the chip send the answer at once instead of waiting for its
// latency timer.
const Bytes kAckIn = {0x22, 0x00, 0x87};

// Traced for Start: both lines are driven high (0x0B), SDA falls first (0x09) while SCL is still
// high, then SCL falls (0x08). Stop raises SCL (0x09) before SDA (0x0B). An SDA edge while SCL is
// high is what marks these conditions, so the order cannot change. The runs of 16 equal pin
// commands only pass time. ReadByte sends its acknowledge as the top bit of the shifted byte: 0x00
// for ACK, 0x80 for NACK.
const PrimitiveCase kPrimitives[] = {
    {"SetScl(0)", [](CMyFtI2c& a) { a.SetScl(0); }, Pins(0x0A, 0x08), 0x0A, 0x08},
    {"SetSda(0)", [](CMyFtI2c& a) { a.SetSda(0); }, Pins(0x09, 0x08), 0x09, 0x08},
    {"SetSdaOutput(1)", [](CMyFtI2c& a) { a.SetSdaOutput(1); }, Pins(0x0B, 0x0A), 0x0B, 0x0A},
    {"Release", [](CMyFtI2c& a) { a.SetSdaOutput(1), a.Release(); },
     Cat({Pins(0x0B, 0x0A), Pins(0x0B, 0x08)}), 0x0B, 0x08},
    {"Hold", [](CMyFtI2c& a) { a.Hold(); }, Pins(0x0B, 0x08, 16), 0x0B, 0x08},
    {"Start", [](CMyFtI2c& a) { a.AppendStart(); },
     Cat({Pins(0x0B, 0x0B), Pins(0x0B, 0x0B), Pins(0x0B, 0x0B, 16), Pins(0x09, 0x0B),
          Pins(0x09, 0x0B, 16), Pins(0x08, 0x0B), Pins(0x08, 0x0B, 16)}),
     0x08, 0x0B},
    {"Stop", [](CMyFtI2c& a) { a.AppendStop(); },
     Cat({Pins(0x0A, 0x0A), Pins(0x08, 0x0A), Pins(0x08, 0x0A, 16), Pins(0x09, 0x0A),
          Pins(0x09, 0x0A, 16), Pins(0x0B, 0x0A), Pins(0x0B, 0x0A, 16), Pins(0x0B, 0x08)}),
     0x0B, 0x08},
    {"WriteByte(A5)", [](CMyFtI2c& a) { a.WriteByte(0xA5); },
     Cat({Pins(0x0B, 0x0A), {0x11, 0x00, 0x00, 0xA5}, Pins(0x0B, 0x08), kAckIn, Pins(0x0A, 0x08)}),
     0x0A, 0x08},
    {"ReadByte(ack)", [](CMyFtI2c& a) { a.ReadByte(false); },
     Cat({Pins(0x0B, 0x08),
          {0x24, 0x00, 0x00, 0x87},
          Pins(0x0B, 0x0A),
          {0x13, 0x00, 0x00},
          Pins(0x0A, 0x0A),
          Pins(0x0A, 0x0A, 16)}),
     0x0A, 0x0A},
    {"ReadByte(nack)", [](CMyFtI2c& a) { a.ReadByte(true); },
     Cat({Pins(0x0B, 0x08),
          {0x24, 0x00, 0x00, 0x87},
          Pins(0x0B, 0x0A),
          {0x13, 0x00, 0x80},
          Pins(0x0A, 0x0A),
          Pins(0x0A, 0x0A, 16)}),
     0x0A, 0x0A},
    {"repeated start after a byte", [](CMyFtI2c& a) { a.SetScl(0), a.AppendStart(); },
     Cat({Pins(0x0A, 0x08), Pins(0x0A, 0x0B), Pins(0x0B, 0x0B), Pins(0x0B, 0x0B, 16),
          Pins(0x09, 0x0B), Pins(0x09, 0x0B, 16), Pins(0x08, 0x0B), Pins(0x08, 0x0B, 16)}),
     0x08, 0x0B},
};

// Each primitive goes on the wire as the batch's one write.
TEST_F(FtdiTest, I2cPrimitivesComposeTheirPinAndShiftCommands) {
    for (const PrimitiveCase& c : kPrimitives) {
        SCOPED_TRACE(c.name);
        Fresh();
        I2cAdapter i2c;
        OpenOn(i2c, kTypeFt2232H);
        // The bytes of each row were worked out from this starting state; from any other, the pin
        // commands would differ.
        ASSERT_EQ(i2c.PinValue(), kIdleValue);
        ASSERT_EQ(i2c.PinDir(), kIdleDir);
        // An answer for each byte the batch reads back, all acknowledged.
        ftdi.replies.push_back({Bytes(2, 0x00)});
        i2c.BeginBatch();
        c.append(i2c);
        EXPECT_EQ(i2c.CmdStream(), c.stream);
        EXPECT_EQ(i2c.Transfer(nullptr, 0), 1);
        EXPECT_EQ(ftdi.writes, std::vector<Bytes>{c.stream});
        EXPECT_EQ(i2c.PinValue(), c.value);
        EXPECT_EQ(i2c.PinDir(), c.dir);
    }
}

// Nothing of a failed batch is left for the next: neither its stream nor its read-back bytes.
TEST_F(FtdiTest, EveryBatchStartsEmpty) {
    I2cAdapter i2c;
    OpenOn(i2c, kTypeFt2232H);
    // Bit 0 set in an acknowledge answer is a NACK, so the first batch fails with one read-back
    // byte expected.
    ftdi.replies.push_back({{0x01}});
    i2c.BeginBatch();
    i2c.WriteByte(0x12);
    EXPECT_EQ(i2c.Transfer(nullptr, 0), 0);
    // Only the log is cleared. The writes of the failed batch and its resync stay recorded, which
    // is why the check below looks at writes.back().
    ftdi.log.clear();
    i2c.BeginBatch();
    EXPECT_TRUE(i2c.CmdStream().empty());
    i2c.AppendDelayUs(i2c.CmdStream(), 1);
    EXPECT_EQ(i2c.Transfer(nullptr, 0), 1);
    // The NACK's resync left the bus idle: both lines high and released.
    EXPECT_EQ(ftdi.writes.back(), Pins(0x0B, 0x08, 5));
    // One microsecond is 5 pin commands of 3 bytes, 15 in all. The lone entry also shows that no
    // read was tried: an expected byte left over from the failed batch would have sent Transfer
    // looking for an answer.
    EXPECT_EQ(ftdi.log, std::vector<std::string>{"write 15"});
}

// ---- Transfer --------------------------------------------------------------------------------

enum Op { kW, kR, kRn };  // write a byte, read with ACK, read with NACK

struct TransferCase {
    const char* name;
    std::vector<Op> ops;
    Bytes answer;  // one byte per acknowledge bit or data byte, in order
    uint32_t dstLen;
    bool withDst;
    int result;
    Bytes delivered;  // what dst holds afterwards (0xEE untouched)
    const char* output;
};

// Traced for "nack after the delivered bytes": 0x00 has bit 0 clear and passes, 0x33 goes to
// dst[0], then 0x01 is a NACK. The result is 0 although dst has changed, so callers must go by the
// result. Data beyond dstLen is dropped, but the acknowledge bits after it still count.
const TransferCase kTransfers[] = {
    {"write and read", {kW, kR, kRn}, {0x00, 0x11, 0x22}, 2, true, 1, {0x11, 0x22, 0xEE}, ""},
    {"ack bits beyond bit 0 ignored",
     {kW, kW, kRn},
     {0xFE, 0x02, 0x7F},
     3,
     true,
     1,
     {0x7F, 0xEE, 0xEE},
     ""},
    {"fewer wanted than read",
     {kW, kR, kRn},
     {0x00, 0x11, 0x22},
     1,
     true,
     1,
     {0x11, 0xEE, 0xEE},
     ""},
    {"no dst", {kW, kR, kRn}, {0x00, 0x11, 0x22}, 2, false, 1, {0xEE, 0xEE, 0xEE}, ""},
    {"dst of length 0", {kW, kRn}, {0x00, 0x11}, 0, true, 1, {0xEE, 0xEE, 0xEE}, ""},
    {"address not answered", {kW, kR}, {0x01, 0x11}, 3, true, 0, {0xEE, 0xEE, 0xEE}, kNoAck},
    {"address not answered, no dst",
     {kW, kRn},
     {0xFF, 0x11},
     0,
     false,
     0,
     {0xEE, 0xEE, 0xEE},
     kNoAck},
    {"nack after the delivered bytes",
     {kW, kR, kW},
     {0x00, 0x33, 0x01},
     1,
     true,
     0,
     {0x33, 0xEE, 0xEE},
     kNoAck},
    {"nack after the last read",
     {kW, kRn, kW},
     {0x00, 0x44, 0x01},
     3,
     true,
     0,
     {0x44, 0xEE, 0xEE},
     kNoAck},
    {"nack beyond the bytes wanted",
     {kW, kR, kR, kW},
     {0x00, 0x11, 0x22, 0x01},
     1,
     true,
     0,
     {0x11, 0xEE, 0xEE},
     kNoAck},
    {"nack after a read, no dst",
     {kW, kR, kW},
     {0x00, 0x11, 0x01},
     0,
     false,
     0,
     {0xEE, 0xEE, 0xEE},
     kNoAck},
};

class I2cTransfer : public FtdiTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(I2cTransfer, ChecksEveryAckAndDeliversTheDataBytes) {
    const TransferCase& c = GetParam();
    I2cAdapter i2c;
    OpenOn(i2c, kTypeFt2232H);
    ftdi.replies.push_back({c.answer});
    i2c.BeginBatch();
    i2c.AppendStart();
    for (Op op : c.ops) {
        // ReadByte(true) ends a read by answering NACK. The value written does not matter, as the
        // answers are scripted.
        if (op == kW) i2c.WriteByte(0x5A);
        if (op != kW) i2c.ReadByte(op == kRn);
    }
    i2c.AppendStop();
    // Three bytes cover the largest dstLen in the table, and the 0xEE filler shows up a byte
    // stored past what was due.
    Bytes dst(3, 0xEE);
    EXPECT_EQ(i2c.Transfer(c.withDst ? dst.data() : nullptr, c.dstLen), c.result);
    EXPECT_EQ(dst, c.delivered);
    EXPECT_EQ(output.Text(), c.output);
    // A NACK is followed by the bus clear of the resync.
    EXPECT_EQ(ftdi.writes.size(), c.result ? 1u : 2u) << "one write per transaction";
    EXPECT_EQ(ftdi.Unread(), 0u) << "one read of exactly the bytes expected";
    EXPECT_TRUE(i2c.LockFree());
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// the row names pass through CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, I2cTransfer, ::testing::ValuesIn(kTransfers),
                         [](const auto& p) { return CaseName(p.param.name); });

// A batch whose acknowledge bits and bytes read exceed an FT2232D's 128-byte answer buffer goes
// in pieces, each answering at most 128 and read before the next is written; the bytes read
// arrive in order, and an acknowledge bit missing in a later piece still fails the transfer.
TEST_F(FtdiTest, ALongBatchGoesInPiecesWhoseAnswersFitTheChipsBuffer) {
    for (const bool nackAtEnd : {false, true}) {
        SCOPED_TRACE(nackAtEnd ? "a NACK in the last piece" : "all acknowledged");
        Fresh();
        I2cAdapter i2c;
        OpenOn(i2c, kTypeFt2232C);
        constexpr uint32_t kReads = 300;
        i2c.BeginBatch();
        i2c.AppendStart();
        i2c.WriteByte(0x5A);
        for (uint32_t i = 0; i < kReads; ++i)
            i2c.ReadByte(i + 1 == kReads);
        i2c.WriteByte(0x5B);
        i2c.AppendStop();
        const ByteStream stream = i2c.CmdStream();
        // Every answered command is followed by a send-immediate: one byte each. The first
        // answer is an ACK, then the reads count up, then the last ACK (or NACK).
        uint32_t answered = 0;
        std::vector<size_t> pieceAnswers;
        ftdi.answer = [&](const Bytes& written) {
            Bytes bytes;
            for (uint8_t b : written) {
                if (b != 0x87) continue;
                const bool last = answered == kReads + 1;
                bytes.push_back(answered == 0 ? 0x00
                                : last        ? (nackAtEnd ? 0x01 : 0x00)
                                              : static_cast<uint8_t>(answered - 1));
                ++answered;
            }
            pieceAnswers.push_back(bytes.size());
            return bytes;
        };
        Bytes dst(kReads, 0xEE);
        EXPECT_EQ(i2c.Transfer(dst.data(), kReads), nackAtEnd ? 0 : 1);
        EXPECT_EQ(output.Text(), nackAtEnd ? kNoAck : "");
        for (uint32_t i = 0; i < kReads; ++i)
            ASSERT_EQ(dst[i], static_cast<uint8_t>(i)) << i;
        const size_t pieces = ftdi.writes.size() - (nackAtEnd ? 1 : 0);  // the resync's write
        EXPECT_GE(pieces, 3u);
        Bytes joined;
        for (size_t i = 0; i < pieces; ++i) {
            joined.insert(joined.end(), ftdi.writes[i].begin(), ftdi.writes[i].end());
            EXPECT_LE(pieceAnswers[i], 128u);
        }
        EXPECT_EQ(joined, stream);
        EXPECT_TRUE(i2c.LockFree());
    }
}

// Start and stop read nothing back, so the log must hold the write alone; waiting here would be
// for bytes that never come.
TEST_F(FtdiTest, TransferWithoutAReadPhaseOnlyWrites) {
    I2cAdapter i2c;
    OpenOn(i2c, kTypeFt2232H);
    i2c.BeginBatch();
    i2c.AppendStart();
    i2c.AppendStop();
    EXPECT_EQ(i2c.Transfer(nullptr, 0), 1);
    EXPECT_EQ(ftdi.log, std::vector<std::string>{"write " + std::to_string(ftdi.writes[0].size())});
}

// Every way a transaction fails lets go of the adapter.
TEST_F(FtdiTest, AFailedTransferReleasesTheLock) {
    // The faults strike one stage after another: the write, its length, the queue status, the wait
    // for bytes, the acknowledge check. A short write still has status 0, so only the byte count
    // gives it away; the limit of 10 is below the 16 bytes that WriteByte alone appends.
    const struct {
        const char* name;
        std::function<void(ScriptedFtdi&)> fault;
        const char* output;
    } cases[] = {
        {"write fails", [](ScriptedFtdi& f) { f.Fail(Call::Write); },
         "FT_Write() failed -- (4), bytes-written 0\n"},
        {"short write", [](ScriptedFtdi& f) { f.writeLimit = 10; },
         "FT_Write() failed -- (0), bytes-written 10\n"},
        {"queue fails", [](ScriptedFtdi& f) { f.Fail(Call::Queue); },
         "ft_GetQueueStatus() failed!\n"},
        {"no answer", [](ScriptedFtdi& f) { f.replies.clear(); }, "ReadExact() timeout!\n"},
        {"no ack",
         [](ScriptedFtdi& f) {
             f.replies = {{{0x01, 0x00}}};
         },
         kNoAck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        I2cAdapter i2c;
        OpenOn(i2c, kTypeFt2232H);
        ftdi.replies.push_back({{0x00, 0x00}});
        // The fault comes after OpenOn, or it would strike the opening instead, and after the good
        // answer is queued, so that it can remove or replace that answer.
        c.fault(ftdi);
        i2c.BeginBatch();
        i2c.WriteByte(0xA0);
        i2c.ReadByte(true);
        uint8_t dst[1];
        EXPECT_EQ(i2c.Transfer(dst, 1), 0);
        EXPECT_EQ(output.Text(), c.output);
        EXPECT_TRUE(i2c.LockFree());
    }
}

}  // namespace
}  // namespace ftditest
