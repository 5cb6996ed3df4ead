// The EC's SMBus device behind an FTDI adapter whose MPSSE makes the bus by pin changes and bit
// shifts written out by hand: pointer sets, reads and writes as the device's commands frame them,
// an address nobody answers, what the wire counts as the host's protocol problems, and the
// bench-mode parts that put such an adapter on a board.
#include <gtest/gtest.h>

#include <string>

#include "bench/harness/bench_mode.h"
#include "bench/harness/smbd_adapter_board.h"
#include "bench/models/ec_smbus.h"
#include "tests/bench/mpsse_host.h"

namespace bench {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::Divisor;
using testing::I2cStream;
using testing::MpsseHost;
using testing::Pins;

// One transaction and the bytes it reads back: an acknowledge bit per byte written, then the
// bytes read.
struct Transaction {
    I2cStream s;
    size_t reads = 0;

    void Out(uint8_t b) {
        s.WriteByte(b);
        ++reads;
    }
    void In(bool nack) {
        s.ReadByte(nack);
        ++reads;
    }
};

Transaction Written(uint8_t address, const Bytes& bytes) {
    Transaction t;
    t.s.Start();
    t.Out(address);
    for (uint8_t b : bytes)
        t.Out(b);
    t.s.Stop();
    return t;
}

// The command, then after a repeated start `rx` bytes read; the last one NACKed unless
// `ackLast`.
Transaction Read(uint8_t address, uint8_t command, uint32_t rx, bool ackLast = false) {
    Transaction t;
    t.s.Start();
    t.Out(address);
    t.Out(command);
    t.s.Start();
    t.Out(static_cast<uint8_t>(address | 1));
    for (uint32_t i = 0; i < rx; ++i)
        t.In(i + 1 == rx && !ackLast);
    t.s.Stop();
    return t;
}

// An EC whose SMBus device an FT2232H reaches; the host idles the bus at 100 kHz.
struct PinRig {
    explicit PinRig(uint16_t chipId = 0x5D10)
        : ec(*board.AddIndexedEc(chipId)), link(AddSmbdLink(board, ec)) {
        host.Write(Cat({Pins(0x02, 0x0B),
                        Pins(0x00, 0x0B),
                        {0x8A, 0x97, 0x8D},
                        Divisor(299),
                        Pins(0x01, 0x0B),
                        Pins(0x03, 0x0B),
                        Pins(0x03, 0x08)}));
    }
    Bytes Run(const Transaction& t) { return host.Exchange(t.s.bytes, t.reads); }
    std::string Problems() const { return testing::ProblemLines(board); }

    Board board;
    EcChip& ec;
    SmbdLink link;
    MpsseHost host{board};
};

TEST(SmbusPinLink, TheDevicesCommandsCrossThePins) {
    PinRig rig;
    for (uint8_t i = 0; i < 4; ++i)
        rig.ec.Poke(static_cast<uint16_t>(0x1234 + i), static_cast<uint8_t>(0xA0 + i));
    EXPECT_EQ(rig.Run(Written(0xC0, {0x00, 0x12, 0x34})), Bytes(4, 0));
    EXPECT_EQ(rig.Run(Read(0xC0, 0x83, 4)), (Bytes{0, 0, 0, 3, 0xA0, 0xA1, 0xA2}));
    EXPECT_EQ(rig.Run(Read(0xC0, 0x82, 2)), (Bytes{0, 0, 0, 0xA3, rig.ec.Peek(0x1238)}));
    EXPECT_EQ(rig.Run(Written(0xC0, {0x00, 0x20, 0x00})), Bytes(4, 0));
    EXPECT_EQ(rig.Run(Written(0xC0, {0x03, 0x02, 0x5A, 0xA5})), Bytes(5, 0));
    EXPECT_EQ(rig.ec.Peek(0x2000), 0x5A);
    EXPECT_EQ(rig.ec.Peek(0x2001), 0xA5);
    EXPECT_EQ(rig.link.device->Counters().transactions, 7u);  // a repeated start counts
    EXPECT_EQ(rig.link.pins->Counters().acknowledged, 7u);
    EXPECT_EQ(rig.Problems(), "");
}

// Nobody pulls SDA low at an address no device holds, and reads get the released line; a byte
// the device refuses is not acknowledged, nor is anything after it until the stop.
TEST(SmbusPinLink, WhatNobodyTakesIsNotAcknowledged) {
    PinRig rig;
    EXPECT_EQ(rig.Run(Read(0xA0, 0x81, 1)), (Bytes{1, 1, 1, 0xFF}));
    EXPECT_EQ(rig.Run(Written(0xC0, {0x00, 0x12, 0x34, 0x56, 0x78})), (Bytes{0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(rig.link.device->Pointer(), 0x1234);
    EXPECT_NE(rig.Problems().find("SMBus device: command 00 takes 2 data bytes"),
              std::string::npos);
}

TEST(SmbusPinLink, AReadEndedAfterAnAckIsAProblem) {
    PinRig rig;
    rig.Run(Written(0xC0, {0x00, 0x12, 0x34}));
    rig.Run(Read(0xC0, 0x81, 1, true));
    EXPECT_NE(rig.Problems().find("smbus pins: a read ended by a stop after an ACK"),
              std::string::npos)
        << rig.Problems();
}

// On 4F8x and 4F9x the adapter's wire is the EC's own bus 2, where its device answers; on the
// other families a wire of the device's own. The device follows SMBDADR on either.
TEST(SmbusPinLink, PartsPutTheAdapterOnTheDevicesWire) {
    for (const char* name : {"4f85+smbd", "5d10+smbd", "7b52+smbd@2e"}) {
        SCOPED_TRACE(name);
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard(name, error);
        ASSERT_NE(board, nullptr) << error;
        SmbdLink link = SmbdLinkOf(*board);
        ASSERT_NE(link.device, nullptr);
        EXPECT_EQ(&link.device->Chip(), &board->Ec(0));
        EXPECT_EQ(link.device->AnswersAt(), 0xC0);
        const bool ownBus2 = SmbdOnOwnBus2(board->Ec(0).ChipId());
        EXPECT_EQ(&link.pins->Segment() == &EcSmbusOf(board->Ec(0))->Segment(2), ownBus2);
        board->Ec(0).Write(link.device->AddressRegister(), 0xE0);
        EXPECT_NE(link.pins->Segment().At(0xE0), nullptr);
    }
    struct Refused {
        const char* text;
        const char* error;
    };
    const Refused refused[] = {
        {"4f85+smbd+vuxspi",
         "+smbd is the EC's only FTDI adapter: kavrin opens the first one it finds"},
        {"4f85+ec2=5d10+smbd@0",
         "+smbd is a first EC's: a second EC's SMBus device is on the first EC's bus"},
    };
    for (const Refused& r : refused) {
        std::string error;
        EXPECT_EQ(MakeBenchBoard(r.text, error), nullptr) << r.text;
        EXPECT_EQ(error, r.error);
    }
}

}  // namespace
}  // namespace bench
