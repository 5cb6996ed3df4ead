// An SMBus segment playing host transactions to a slave: the wire events of every protocol and
// their time on a 100 kHz bus, the NACKs, a slave holding the bus or answering late, the trace
// line and the counters.
#include "bench/models/smbus_segment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bench/smbus_slave.h"

namespace bench {
namespace {

using testing::RegisterSlave;

constexpr uint8_t kSlave = 0xC0;  // 8-bit form

SmbusRequest Req(SmbusProtocol p, uint8_t command, std::vector<uint8_t> data = {},
                 uint8_t address = kSlave) {
    SmbusRequest r;
    r.protocol = p;
    r.address = address;
    r.command = command;
    r.count = uint8_t(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        r.data[i] = data[i];
    return r;
}

struct Segment : ::testing::Test {
    Segment() {
        segment.Attach(kSlave, &slave);
        for (int i = 0; i < 256; ++i)
            slave.regs[i] = uint8_t(0xA0 + i);
    }
    // A host's transaction, waited out on the clock.
    SmbusOutcome Do(const SmbusRequest& r) {
        SmbusOutcome out = segment.Perform(r);
        clock.AdvanceUs(out.durationUs);
        return out;
    }
    plat::VirtualClock clock;
    SmbusSegment segment{clock, 1};
    RegisterSlave slave;
};

struct ProtocolCase {
    const char* name;
    SmbusProtocol protocol;
    uint8_t address;
    std::vector<uint8_t> data;
    uint8_t blockCount;
    const char* wire;  // what the slave saw
    uint64_t clocks;   // start, bytes of 9 clocks, repeated start, stop
};

// Each protocol as the wire carries it, and its time: 9 clocks a byte, one for each start and the
// stop, 10 µs a clock.
TEST_F(Segment, ProtocolsOnTheWire) {
    const ProtocolCase cases[] = {
        {"quick write", SmbusProtocol::Quick, 0xC0, {}, 0, "S W, P", 1 + 9 + 1},
        {"quick read", SmbusProtocol::Quick, 0xC1, {}, 0, "S R, P", 1 + 9 + 1},
        {"send byte", SmbusProtocol::SendByte, 0xC0, {}, 0, "S W, W 05, P", 1 + 18 + 1},
        {"receive byte", SmbusProtocol::ReceiveByte, 0xC0, {}, 0, "S R, R a5 last, P", 1 + 18 + 1},
        {"write byte", SmbusProtocol::WriteByte, 0xC0, {0x11}, 0, "S W, W 05, W 11, P", 29},
        {"write word",
         SmbusProtocol::WriteWord,
         0xC0,
         {0x11, 0x22},
         0,
         "S W, W 05, W 11, W 22, P",
         38},
        {"read byte",
         SmbusProtocol::ReadByte,
         0xC0,
         {},
         0,
         "S W, W 05, S R, R a5 last, P",
         1 + 18 + 1 + 18 + 1},
        {"read word",
         SmbusProtocol::ReadWord,
         0xC0,
         {},
         0,
         "S W, W 05, S R, R a5, R a6 last, P",
         1 + 18 + 1 + 27 + 1},
        {"write block",
         SmbusProtocol::WriteBlock,
         0xC0,
         {1, 2, 3},
         0,
         "S W, W 05, W 03, W 01, W 02, W 03, P",
         1 + 6 * 9 + 1},
        {"read block",
         SmbusProtocol::ReadBlock,
         0xC0,
         {},
         2,
         "S W, W 05, S R, R 02, R a5, R a6 last, P",
         1 + 18 + 1 + 36 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        slave.log.clear();
        for (int i = 0; i < 256; ++i)
            slave.regs[i] = uint8_t(0xA0 + i);
        slave.pointer = 0x05;  // where a receive byte reads
        slave.blockCount = c.blockCount;
        SmbusOutcome out = Do(Req(c.protocol, 0x05, c.data, c.address));
        EXPECT_EQ(out.status, SmbusStatus::Ok);
        EXPECT_EQ(slave.log, c.wire);
        EXPECT_EQ(out.durationUs, c.clocks * SmbusSegment::kClockUs);
        if (c.protocol != SmbusProtocol::WriteBlock) continue;
        // The count and bytes went to the slave after its command.
        EXPECT_EQ(slave.regs[0x05], 3);
        EXPECT_EQ(slave.regs[0x08], 3);
    }
}

// A 32-byte block read brings its bytes without the count; 0 or 33 as a count is refused.
TEST_F(Segment, BlockReadCounts) {
    slave.blockCount = 32;
    SmbusOutcome out = Do(Req(SmbusProtocol::ReadBlock, 0x10));
    ASSERT_EQ(out.status, SmbusStatus::Ok);
    EXPECT_EQ(out.count, 32);
    EXPECT_EQ(out.data[0], 0xB0);
    EXPECT_EQ(out.data[31], 0xCF);
    EXPECT_EQ(out.durationUs, (1 + 18 + 1 + 9 + 33 * 9 + 1) * SmbusSegment::kClockUs);
    slave.blockCount = 33;
    EXPECT_EQ(Do(Req(SmbusProtocol::ReadBlock, 0x10)).status, SmbusStatus::UnsupportedProtocol);
    EXPECT_EQ(Do(Req(SmbusProtocol::WriteBlock, 0x10, std::vector<uint8_t>(33))).status,
              SmbusStatus::UnsupportedProtocol);
}

// Nobody at the address: the address byte goes unacknowledged; a planned NACK of the k-th byte
// the slave receives names the byte that was refused, and the stop still comes.
TEST_F(Segment, Nacks) {
    SmbusOutcome absent = Do(Req(SmbusProtocol::ReadWord, 0x00, {}, 0xC8));
    EXPECT_EQ(absent.status, SmbusStatus::AddressNack);
    EXPECT_EQ(absent.durationUs, (1 + 9 + 1) * SmbusSegment::kClockUs);
    struct {
        SmbusProtocol protocol;
        unsigned byte;
        SmbusStatus status;
    } const cases[] = {
        {SmbusProtocol::WriteWord, 0, SmbusStatus::AddressNack},
        {SmbusProtocol::WriteWord, 1, SmbusStatus::CommandNack},
        {SmbusProtocol::WriteWord, 3, SmbusStatus::DataNack},
        {SmbusProtocol::ReadWord, 2, SmbusStatus::DataNack},  // the repeated address
    };
    for (const auto& c : cases) {
        segment.NackAt(1, c.byte);
        slave.log.clear();
        EXPECT_EQ(Do(Req(c.protocol, 0x05, {1, 2})).status, c.status) << c.byte;
        EXPECT_EQ(slave.log.substr(slave.log.size() - 1), "P");
    }
    EXPECT_EQ(segment.Counters().nacks, 5u);
    EXPECT_EQ(Do(Req(SmbusProtocol::WriteWord, 0x05, {1, 2})).status, SmbusStatus::Ok);
}

// A slave that holds the clock low: the host gives up after the SMBus time-out, and until the
// slave lets go every transaction finds the bus busy.
TEST_F(Segment, HeldBusTimesOutThenIsBusy) {
    segment.HoldBusAt(2, 100'000);
    EXPECT_EQ(Do(Req(SmbusProtocol::WriteByte, 0x01, {1})).status, SmbusStatus::Ok);
    SmbusOutcome held = Do(Req(SmbusProtocol::WriteByte, 0x01, {1}));
    EXPECT_EQ(held.status, SmbusStatus::Timeout);
    EXPECT_EQ(held.durationUs, (1 + 9) * SmbusSegment::kClockUs + SmbusSegment::kTimeoutUs);
    EXPECT_EQ(Do(Req(SmbusProtocol::WriteByte, 0x01, {1})).status, SmbusStatus::Busy);
    clock.AdvanceUs(100'000);
    EXPECT_EQ(Do(Req(SmbusProtocol::WriteByte, 0x01, {1})).status, SmbusStatus::Ok);
    segment.HoldBusAt(1);  // for good
    Do(Req(SmbusProtocol::WriteByte, 0x01, {1}));
    clock.AdvanceUs(10'000'000);
    EXPECT_TRUE(segment.Held());
    segment.ClearFaults();
    EXPECT_EQ(Do(Req(SmbusProtocol::WriteByte, 0x01, {1})).status, SmbusStatus::Ok);
    EXPECT_EQ(segment.Counters().timeouts, 2u);
    EXPECT_EQ(segment.Counters().busy, 1u);
}

// A late slave lengthens the transaction by its stretch; stretched past the time-out, it ends
// there.
TEST_F(Segment, LateAnswers) {
    const uint64_t plain = Do(Req(SmbusProtocol::ReadByte, 0x01)).durationUs;
    segment.LateAt(1, 3000);
    SmbusOutcome late = Do(Req(SmbusProtocol::ReadByte, 0x01));
    EXPECT_EQ(late.status, SmbusStatus::Ok);
    EXPECT_EQ(late.durationUs, plain + 3000);
    segment.LateAt(1, SmbusSegment::kTimeoutUs);
    EXPECT_EQ(Do(Req(SmbusProtocol::ReadByte, 0x01)).status, SmbusStatus::Timeout);
    slave.stretchUs = 40;  // the slave's own stretching, after each of its events
    EXPECT_EQ(Do(Req(SmbusProtocol::ReadByte, 0x01)).durationUs, plain + 4 * 40);
}

// The trace line gives the end time, bus, protocol, address, command, data and status; the
// counters count bytes on the wire and data bytes.
TEST_F(Segment, TraceAndCounters) {
    std::vector<std::string> lines;
    segment.SetTrace([&](const SmbusEvent& e) { lines.push_back(FormatSmbusEvent(e)); });
    clock.AdvanceUs(1000);
    Do(Req(SmbusProtocol::WriteWord, 0x00, {0x12, 0x34}));
    slave.blockCount = 2;
    Do(Req(SmbusProtocol::ReadBlock, 0x82));
    Do(Req(SmbusProtocol::ReadByte, 0x81, {}, 0xC8));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "1380 smbus 1 write-word c0 cmd 00 2 bytes 12 34 ok");
    EXPECT_EQ(lines[1], "1950 smbus 1 read-block c0 cmd 82 2 bytes 22 23 ok");
    EXPECT_EQ(lines[2], "2060 smbus 1 read-byte c8 cmd 81 0 bytes addr-nack");
    EXPECT_EQ(segment.Counters().transactions, 3u);
    EXPECT_EQ(segment.Counters().wireBytes, 4u + 6u + 1u);
    EXPECT_EQ(segment.Counters().dataBytes, 4u);
}

// The board's fault plan reaches the segment at its place: one operation a transaction; a drop
// loses the address, a corruption garbles the first data byte either way, and a stop leaves the
// bus held from then on.
TEST_F(Segment, BoardFaultPlan) {
    FaultPlan plan;
    segment.SetFaultPlan(&plan, 5);
    plan.Add({OpClass::Smbus, 1, FaultAction::Drop, 0, 4, 4});  // another segment's: never met
    plan.Add({OpClass::Smbus, 1, FaultAction::Drop, 0, 5, 5});
    plan.Add({OpClass::Smbus, 2, FaultAction::Corrupt, 0x0F, 5, 5});
    plan.Add({OpClass::Smbus, 3, FaultAction::Corrupt, 0xF0, 5, 5});
    plan.Add({OpClass::Smbus, 4, FaultAction::StopAnswering, 0, 5, 5});
    slave.log.clear();
    EXPECT_EQ(Do(Req(SmbusProtocol::WriteByte, 0x01, {0x11})).status, SmbusStatus::AddressNack);
    EXPECT_EQ(slave.log, "");
    EXPECT_EQ(Do(Req(SmbusProtocol::WriteByte, 0x01, {0x11})).status, SmbusStatus::Ok);
    EXPECT_EQ(slave.regs[0x01], 0x1E);
    SmbusOutcome read = Do(Req(SmbusProtocol::ReadByte, 0x01));
    EXPECT_EQ(read.data[0], 0xEE);
    EXPECT_EQ(slave.regs[0x01], 0x1E);
    EXPECT_EQ(Do(Req(SmbusProtocol::ReadByte, 0x01)).status, SmbusStatus::Timeout);
    clock.AdvanceUs(1'000'000);
    EXPECT_EQ(Do(Req(SmbusProtocol::ReadByte, 0x01)).status, SmbusStatus::Busy);
    EXPECT_EQ(plan.Counts()[OpClass::Smbus], 5u);
    EXPECT_EQ(plan.Seen(0), 0u);
}

// Two masters on one wire: a transaction started while another is on it finds the bus busy; one
// started as it ends goes ahead.
TEST_F(Segment, AnotherMastersTransaction) {
    const uint64_t start = clock.NowUs();
    const SmbusOutcome first = segment.Perform(Req(SmbusProtocol::WriteByte, 0x01, {1}));
    clock.AdvanceUs(first.durationUs - 1);
    EXPECT_EQ(segment.Perform(Req(SmbusProtocol::WriteByte, 0x01, {2})).status, SmbusStatus::Busy);
    EXPECT_EQ(
        segment.Perform(Req(SmbusProtocol::WriteByte, 0x01, {3}), start + first.durationUs).status,
        SmbusStatus::Ok);
    EXPECT_EQ(slave.regs[0x01], 3);
}

// A slave whose address register was written answers at its new address only.
TEST_F(Segment, MovedSlave) {
    RegisterSlave other;
    ASSERT_FALSE(segment.Attach(kSlave | 1, &other));  // the R/W bit does not make another address
    ASSERT_TRUE(segment.Move(kSlave, 0xC8));
    EXPECT_EQ(Do(Req(SmbusProtocol::ReadByte, 0x00)).status, SmbusStatus::AddressNack);
    EXPECT_EQ(Do(Req(SmbusProtocol::ReadByte, 0x00, {}, 0xC8)).status, SmbusStatus::Ok);
    ASSERT_TRUE(segment.Attach(kSlave, &other));
    EXPECT_FALSE(segment.Move(0xC8, kSlave));
}

}  // namespace
}  // namespace bench
