// The first EC's SMBus host controllers driven by hand through its index window: the SMB design
// at 0xFF90/0xFFD0 with its 8-byte window and the FSMB design of 4F8x/4F9x at 0x1600/0x1700 with
// its 32-byte window and pin set-up, on each bus; their done bit, status codes and time on the
// wire; controllers left unset; a transaction started over a busy one.
#include "bench/models/smbus_host_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/bench/smbus_host.h"

namespace bench {
namespace {

using testing::ControllerRegs;
using testing::RegisterSlave;
using testing::SmbusHost;

constexpr uint8_t kSlave = 0xA0;  // clear of an EC's own device at 0xC0 on its bus 2

struct Design {
    const char* name;
    uint16_t chipId;
    uint8_t bus;
    uint16_t base;
    ControllerRegs regs;
    bool fsmb;
};

void PrintTo(const Design& d, std::ostream* out) {
    *out << d.name;
}

const Design kDesigns[] = {
    {"Smb0", 0x5D21, 0, 0xFF90, testing::kSmbRegs, false},
    {"Smb1", 0x5D21, 1, 0xFF90, testing::kSmbRegs, false},
    {"Smb2", 0x5D21, 2, 0xFFD0, testing::kSmbRegs, false},
    {"Smb3", 0x5D21, 3, 0xFFD0, testing::kSmbRegs, false},
    {"Fsmb0", 0x4F85, 0, 0x1600, testing::kFsmbRegs, true},
    {"Fsmb1", 0x4F85, 1, 0x1600, testing::kFsmbRegs, true},
    {"Fsmb2", 0x4F90, 2, 0x1700, testing::kFsmbRegs, true},
    {"Fsmb3", 0x4F90, 3, 0x1700, testing::kFsmbRegs, true},
};

// A host with a register slave at 0xA0 on the design's bus, another on the other bus of the
// controller's pair, and the controller set up for the bus.
class Controller : public ::testing::TestWithParam<Design> {
  protected:
    Controller() : d(GetParam()), host(d.chipId) {
        host.Segment(d.bus).Attach(kSlave, &slave);
        host.Segment(d.bus ^ 1).Attach(kSlave, &neighbour);
        for (int i = 0; i < 256; ++i)
            slave.regs[i] = uint8_t(i ^ 0x5A);
    }
    uint16_t R(uint16_t offset) const { return uint16_t(d.base + offset); }

    void SetUp() override {
        if (d.fsmb) {
            for (const auto& pin : testing::FsmbPins(d.bus))
                host.Modify(pin.reg, pin.mask, pin.value);
            host.Write(R(0x15), 0x00);
            host.Write(R(0x10), 0x11);
            host.Write(R(0x13), 0x09);
            host.Write(R(0x14), 0x09);
        } else {
            host.Write(R(5), 0x00);
            host.Write(R(4), 0x02);
            host.Write(R(3), (d.bus & 1) ? 0xC2 : 0xC1);
            host.Write(R(6), 0x28);
        }
        host.Write(R(d.regs.address), kSlave);
        host.Write(R(d.regs.status), 0x00);
    }

    // One transaction: the count, command, data and protocol written, then the done bit awaited.
    std::optional<uint8_t> Transact(uint8_t protocol, uint8_t command,
                                    const std::vector<uint8_t>& data = {}, uint8_t count = 0) {
        host.Write(R(d.regs.count), count & 0x1F);
        host.Write(R(d.regs.command), command);
        for (size_t i = 0; i < data.size(); ++i)
            host.Write(R(uint16_t(d.regs.data + i)), data[i]);
        host.Write(R(d.regs.protocol), protocol);
        return host.WaitDone(R(d.regs.status));
    }
    std::vector<uint8_t> Window(size_t n) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(host.Read(R(uint16_t(d.regs.data + i))));
        return bytes;
    }

    Design d;
    SmbusHost host;
    RegisterSlave slave, neighbour;
};

// Every protocol of a tunnel on the design's bus, a whole window's block each way: the done bit
// with status 0, the bytes where the slave and the window hold them, nothing on the other bus.
TEST_P(Controller, TransactionsReachTheBus) {
    const uint8_t n = d.regs.window;
    std::vector<uint8_t> block(n);
    for (uint8_t i = 0; i < n; ++i)
        block[i] = uint8_t(0xE0 + i);
    EXPECT_EQ(Transact(0x0A, 0x20, block, n), 0x80);
    EXPECT_EQ(slave.regs[0x20], n);  // the count byte, then the bytes
    EXPECT_EQ(slave.regs[0x20 + n], block[n - 1]);
    EXPECT_EQ(Transact(0x08, 0x00, {0x12, 0x34}, 2), 0x80);
    EXPECT_EQ(slave.regs[0x00], 0x12);
    EXPECT_EQ(slave.regs[0x01], 0x34);
    EXPECT_EQ(Transact(0x06, 0x02, {0x77}, 1), 0x80);
    EXPECT_EQ(slave.regs[0x02], 0x77);

    slave.blockCount = n;
    EXPECT_EQ(Transact(0x0B, 0x60, {}, n), 0x80);
    std::vector<uint8_t> expected;
    for (int i = 0; i < n; ++i)
        expected.push_back(uint8_t((0x60 + i) ^ 0x5A));
    EXPECT_EQ(Window(n), expected);
    EXPECT_EQ(host.Read(R(d.regs.count)), n & 0x1F);
    slave.blockCount = 0;
    EXPECT_EQ(Transact(0x09, 0x00, {}, 2), 0x80);
    EXPECT_EQ(Window(2), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(Transact(0x07, 0x02, {}, 1), 0x80);
    EXPECT_EQ(Window(1), (std::vector<uint8_t>{0x77}));
    EXPECT_EQ(neighbour.log, "");
    EXPECT_EQ(host.Segment(d.bus).Counters().transactions, 6u);
}

// The status shows no done bit until the transaction is over on the wire (a write byte: 29 clocks
// of 10 µs), then done at once.
TEST_P(Controller, DoneAfterTheWireTime) {
    host.Write(R(d.regs.command), 0x02);
    host.Write(R(d.regs.data), 0x77);
    host.Write(R(d.regs.protocol), 0x06);
    const uint64_t start = host.Now();
    EXPECT_EQ(host.Read(R(d.regs.status)), 0x00);
    ASSERT_EQ(host.WaitDone(R(d.regs.status)), 0x80);
    const uint64_t seen = host.Now() - start;
    EXPECT_GE(seen, 290u);
    EXPECT_LE(seen, 290u + 10);
}

// The status codes of what went wrong on the wire, each in bits 4-0 with the done bit.
TEST_P(Controller, StatusCodes) {
    struct {
        const char* what;
        void (*plan)(SmbusSegment&);
        uint8_t address;
        uint8_t status;
    } const cases[] = {
        {"nobody at the address", [](SmbusSegment&) {}, 0xC8, 0x90},
        {"command refused", [](SmbusSegment& s) { s.NackAt(1, 1); }, kSlave, 0x92},
        {"data refused", [](SmbusSegment& s) { s.NackAt(1, 2); }, kSlave, 0x93},
        {"bus held", [](SmbusSegment& s) { s.HoldBusAt(1, 60'000); }, kSlave, 0x98},
        {"still held", [](SmbusSegment&) {}, kSlave, 0x9A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plan(host.Segment(d.bus));
        host.Write(R(d.regs.address), c.address);
        EXPECT_EQ(Transact(0x08, 0x00, {1, 2}, 2), c.status);
    }
    host.Pass(60'000);  // the slave lets go
    host.Write(R(d.regs.address), kSlave);
    EXPECT_EQ(Transact(0x0F, 0x00), 0x99);                          // no such protocol
    EXPECT_EQ(Transact(0x0A, 0x30, {1}, 0), d.fsmb ? 0x80 : 0x99);  // 0 is 32 on FSMB only
    EXPECT_EQ(slave.regs[0x30], d.fsmb ? 32 : 0x30 ^ 0x5A);
}

// A protocol written while a transaction is on the wire is ignored and reported.
TEST_P(Controller, StartOverABusyTransaction) {
    host.Write(R(d.regs.command), 0x02);
    host.Write(R(d.regs.protocol), 0x07);
    host.Write(R(d.regs.protocol), 0x07);
    ASSERT_EQ(host.WaitDone(R(d.regs.status)), 0x80);
    EXPECT_EQ(host.Segment(d.bus).Counters().transactions, 1u);
    ASSERT_FALSE(host.ec->Problems().empty());
    EXPECT_NE(host.ec->Problems()[0].find("protocol 07 written while a transaction is busy"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Designs, Controller, ::testing::ValuesIn(kDesigns),
                         [](const auto& p) { return std::string(p.param.name); });

// An SMB controller whose select register was not set up does nothing: no done bit comes. One
// that is on but selects neither bus of its pair drives no lines: the address is not
// acknowledged.
TEST(SmbController, WithoutSetUp) {
    SmbusHost host(0x5D21);
    RegisterSlave slave;
    host.Segment(0).Attach(kSlave, &slave);
    host.Write(0xFF9A, kSlave);
    host.Write(0xFF98, 0x07);
    EXPECT_EQ(host.WaitDone(0xFF99, 100'000), std::nullopt);
    host.Write(0xFF93, 0xC0);
    host.Write(0xFF98, 0x07);
    EXPECT_EQ(host.WaitDone(0xFF99), 0x90);
    EXPECT_EQ(slave.log, "");
}

// An FSMB controller reaches the bus whose pins are routed to it, and no bus when the pins are
// left as they were; a 4F85 has no SMB controller at 0xFF90.
TEST(FsmbController, PinsChooseTheBus) {
    SmbusHost host(0x4F85);
    RegisterSlave bus0, bus1;
    host.Segment(0).Attach(kSlave, &bus0);
    host.Segment(1).Attach(kSlave, &bus1);
    host.Write(0x1610, 0x11);
    host.Write(0x161A, kSlave);
    host.Write(0x1618, 0x07);
    EXPECT_EQ(host.WaitDone(0x1619), 0x90);
    for (const auto& pin : testing::FsmbPins(1))
        host.Modify(pin.reg, pin.mask, pin.value);
    host.Write(0x1618, 0x07);
    EXPECT_EQ(host.WaitDone(0x1619), 0x80);
    EXPECT_EQ(bus0.log, "");
    EXPECT_NE(bus1.log, "");
    host.Write(0xFF9A, kSlave);
    host.Write(0xFF93, 0xC1);
    host.Write(0xFF98, 0x07);
    EXPECT_EQ(host.WaitDone(0xFF99, 100'000), std::nullopt);
}

}  // namespace
}  // namespace bench
