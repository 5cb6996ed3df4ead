// The first EC's firmware serving its SMBus request blocks, driven by hand through the index
// window: the block at 0xF900 started by 0xFF13 = 0x08 and EXTCMD = 0x20 + bus, the block at
// 0xF460 started by 0xF32B = 0x80 + bus; the done bit and status codes; a firmware that is held,
// dead or has no such service.
#include "bench/models/smbus_mailbox_firmware.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/models/ec_firmware.h"
#include "tests/bench/smbus_host.h"

namespace bench {
namespace {

using testing::RegisterSlave;
using testing::SmbusHost;

constexpr uint8_t kSlave = 0xC0;
constexpr uint64_t kTakeUs = 1000;  // the firmware's time to take a request

struct Mailbox {
    const char* name;
    uint16_t chipId;
    uint16_t block;
    bool extCmd;  // started through 0xFF13/EXTCMD, else through 0xF32B
    uint8_t bus;
};

void PrintTo(const Mailbox& m, std::ostream* out) {
    *out << m.name;
}

const Mailbox kMailboxes[] = {
    {"ExtCmdBus0", 0x5D21, 0xF900, true, 0},
    {"ExtCmdBus3", 0x4F85, 0xF900, true, 3},
    {"SramBus1", 0x5D21, 0xF460, false, 1},
    {"SramBus3", 0x4F85, 0xF460, false, 3},
};

class MailboxHost : public SmbusHost {
  public:
    MailboxHost(uint16_t chipId, uint16_t blockAt, bool startedByExtCmd, uint8_t busNo)
        : SmbusHost(chipId), block(blockAt), extCmd(startedByExtCmd), bus(busNo) {}

    // The request written into the block and started; what the done wait saw.
    std::optional<uint8_t> Request(uint8_t protocol, uint8_t command,
                                   const std::vector<uint8_t>& data, uint8_t count,
                                   uint64_t boundUs = kWaitBoundUs) {
        Write(block + 0, protocol);
        Write(block + 2, address);
        Write(block + 3, command);
        for (size_t i = 0; i < data.size(); ++i)
            Write(uint16_t(block + 4 + i), data[i]);
        Write(block + 36, count);
        Write(block + 1, 0x00);
        Start();
        return WaitDone(block + 1, boundUs);
    }
    void Start() {
        if (!extCmd) return Write(0xF32B, uint8_t(0x80 + bus));
        Write(0xFF13, 0x08);
        Write(0xFF10, uint8_t(0x20 + bus));
    }
    std::vector<uint8_t> Data(size_t n) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(Read(uint16_t(block + 4 + i)));
        return bytes;
    }

    uint16_t block;
    bool extCmd;
    uint8_t bus;
    uint8_t address = kSlave;
};

class MailboxTest : public ::testing::TestWithParam<Mailbox> {
  protected:
    MailboxTest() : m(GetParam()), host(m.chipId, m.block, m.extCmd, m.bus) {
        host.Segment(m.bus).Attach(kSlave, &slave);
        for (int i = 0; i < 256; ++i)
            slave.regs[i] = uint8_t(i + 1);
    }
    Mailbox m;
    MailboxHost host;
    RegisterSlave slave;
};

// Writes and reads of each size on the block's bus: done with status 0, the bytes at the slave
// and in the data field, a block's count in +36, the start byte cleared as the firmware took it.
TEST_P(MailboxTest, ServesTheRequests) {
    std::vector<uint8_t> block(32);
    for (int i = 0; i < 32; ++i)
        block[i] = uint8_t(0xC0 + i);
    EXPECT_EQ(host.Request(0x0A, 0x40, block, 32), 0x80);
    EXPECT_EQ(slave.regs[0x40], 32);
    EXPECT_EQ(slave.regs[0x40 + 32], 0xDF);
    EXPECT_EQ(host.Request(0x08, 0x00, {0xAB, 0xCD}, 2), 0x80);
    EXPECT_EQ(slave.regs[0x01], 0xCD);
    EXPECT_EQ(host.Read(m.extCmd ? 0xFF10 : 0xF32B), 0x00);

    slave.blockCount = 20;
    EXPECT_EQ(host.Request(0x0B, 0x80, {}, 20), 0x80);
    EXPECT_EQ(host.Read(m.block + 36), 20);
    EXPECT_EQ(host.Data(3), (std::vector<uint8_t>{0x81, 0x82, 0x83}));
    slave.blockCount = 0;
    EXPECT_EQ(host.Request(0x09, 0x00, {}, 2), 0x80);
    EXPECT_EQ(host.Data(2), (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(host.Request(0x07, 0x02, {}, 1), 0x80);
    EXPECT_EQ(host.Data(1), (std::vector<uint8_t>{0x03}));
    EXPECT_EQ(host.Segment(m.bus).Counters().transactions, 5u);
    EXPECT_EQ(host.Segment(m.bus ^ 1).Counters().transactions, 0u);
}

// The done bit comes the firmware's taking time plus the wire time after the start (a write
// word: 38 clocks of 10 µs), not before.
TEST_P(MailboxTest, DoneAfterTakingAndTheWire) {
    const uint64_t before = host.Now();
    ASSERT_EQ(host.Request(0x08, 0x00, {1, 2}, 2), 0x80);
    const uint64_t took = host.Now() - before;
    EXPECT_GE(took, kTakeUs + 380);
    EXPECT_LE(took, kTakeUs + 380 + 60);  // the writes of the request and one poll

    // A firmware busy elsewhere answers that much later, past a 3-second wait.
    host.ec->FindRegisters<SmbusMailboxFirmware>()->SetAnswerDelayUs(3'500'000);
    EXPECT_EQ(host.Request(0x08, 0x00, {1, 2}, 2, 3'000'000), std::nullopt);
    EXPECT_EQ(host.WaitDone(m.block + 1), 0x80);
}

// The status codes of the wire, with the done bit.
TEST_P(MailboxTest, StatusCodes) {
    host.address = 0xC8;
    EXPECT_EQ(host.Request(0x07, 0x81, {}, 1), 0x90);
    host.address = kSlave;
    host.Segment(m.bus).NackAt(1, 2);
    EXPECT_EQ(host.Request(0x06, 0x01, {0x5A}, 1), 0x93);
    host.Segment(m.bus).HoldBusAt(1, 100'000);
    EXPECT_EQ(host.Request(0x06, 0x01, {0x5A}, 1), 0x98);
    EXPECT_EQ(host.Request(0x06, 0x01, {0x5A}, 1), 0x9A);
    host.Pass(100'000);
    // The board's plan reaches the first EC's bus b at b.
    host.board.Faults().Add({OpClass::Smbus, 1, FaultAction::Drop, 0, m.bus, m.bus});
    EXPECT_EQ(host.Request(0x06, 0x01, {0x5A}, 1), 0x90);
    EXPECT_EQ(host.Request(0x0F, 0x01, {}, 1), 0x99);
    EXPECT_EQ(host.Request(0x0A, 0x01, {}, 0), 0x99);
    EXPECT_EQ(host.Request(0x06, 0x01, {0x5A}, 1), 0x80);
}

// A firmware that has no such service, or is dead, leaves the request: no done bit, nothing on
// the bus. One whose 8051 is held takes it once released.
TEST_P(MailboxTest, UnservedRequests) {
    host.ec->FindRegisters<SmbusMailboxFirmware>()->SetNeverServes(true);
    EXPECT_EQ(host.Request(0x06, 0x01, {1}, 1, 200'000), std::nullopt);
    host.ec->FindRegisters<SmbusMailboxFirmware>()->SetNeverServes(false);
    host.ec->FindRegisters<NormalFirmware>()->SetDead(true);
    EXPECT_EQ(host.Request(0x06, 0x01, {1}, 1, 200'000), std::nullopt);
    EXPECT_EQ(host.Segment(m.bus).Counters().transactions, 0u);
}

TEST_P(MailboxTest, HeldThenReleased) {
    const uint16_t reset = 0xFF14;  // bit 0 holds the 8051 (these families)
    host.Write(reset, host.Read(reset) | 0x01);
    EXPECT_EQ(host.Request(0x06, 0x01, {1}, 1, 200'000), std::nullopt);
    host.Write(reset, host.Read(reset) & ~0x01);
    EXPECT_EQ(host.WaitDone(m.block + 1), 0x80);
    EXPECT_EQ(slave.regs[0x01], 1);
}

INSTANTIATE_TEST_SUITE_P(Blocks, MailboxTest, ::testing::ValuesIn(kMailboxes),
                         [](const auto& p) { return std::string(p.param.name); });

// EXTCMD starts an SMBus request only with 0x08 in 0xFF13: otherwise the firmware takes the
// command as none of its SMBus service and the done bit never comes.
TEST(ExtCmd, NeedsFf13) {
    MailboxHost host(0x5D21, 0xF900, true, 0);
    RegisterSlave slave;
    host.Segment(0).Attach(kSlave, &slave);
    host.Write(0xF900, 0x07);
    host.Write(0xF902, kSlave);
    host.Write(0xFF13, 0x00);
    host.Write(0xFF10, 0x20);
    EXPECT_EQ(host.WaitDone(0xF901, 200'000), std::nullopt);
    EXPECT_EQ(slave.log, "");
}

}  // namespace
}  // namespace bench
