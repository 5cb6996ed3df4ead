// The EC's Vux debug interface over I2C, behind an FTDI adapter whose MPSSE makes the bus by pin
// changes and bit shifts written out by hand: addressing and acknowledge bits, a command written
// and its answer read after a repeated start, the pause a slow register needs, register 0x1437,
// and what the interface counts as the host's protocol problems.
#include <gtest/gtest.h>

#include <string>

#include "bench/harness/vux_adapter_board.h"
#include "bench/models/vux_i2c_link.h"
#include "tests/bench/mpsse_host.h"

namespace bench {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::Divisor;
using testing::I2cStream;
using testing::MpsseHost;
using testing::Pins;

Bytes Read(uint16_t addr) {
    return {0x30, 0x00, static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr)};
}
Bytes Write(uint16_t addr, uint8_t value) {
    return {0x40, 0x00, static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr), value};
}

struct Transaction {
    I2cStream s;
    size_t reads = 0;  // an acknowledge bit per byte written, then the bytes read

    void Start() { s.Start(); }
    void Stop() { s.Stop(); }
    void Out(uint8_t b) {
        s.WriteByte(b);
        ++reads;
    }
    void In(bool nack) {
        s.ReadByte(nack);
        ++reads;
    }
};

// A command as a host sends it: the command written; for one that answers, a repeated start, the
// read address, a pause with SCL low and `rx` bytes read, the last NACKed; a stop.
Transaction Command(uint8_t address, const Bytes& cmd, uint32_t rx, uint32_t pauseUs = 20) {
    Transaction t;
    t.Start();
    t.Out(address);
    for (uint8_t b : cmd)
        t.Out(b);
    if (rx > 0) {
        t.Start();
        t.Out(static_cast<uint8_t>(address | 1));
        t.s.PauseUs(pauseUs);
        for (uint32_t i = 0; i < rx; ++i)
            t.In(i + 1 == rx);
    }
    t.Stop();
    return t;
}

// A board with an EC whose debug interface an FT2232H reaches over I2C at `address`. The host
// takes the lines one at a time (SCL low, SDA low, SCL high, SDA high: a stop on an idle bus),
// sets SCL to 100 kHz and releases both.
struct I2cRig {
    explicit I2cRig(uint16_t chipId = 0x4F85, uint8_t address = 0xC8)
        : ec(*board.AddIndexedEc(chipId)), adapter(AddVuxAdapter(board, ec, Setup(address))) {
        host.Write(Cat({Pins(0x02, 0x0B),
                        Pins(0x00, 0x0B),
                        {0x8A, 0x97, 0x8D},
                        Divisor(299),
                        Pins(0x01, 0x0B),
                        Pins(0x03, 0x0B),
                        Pins(0x03, 0x08)}));
    }
    static VuxAdapterSetup Setup(uint8_t address) {
        VuxAdapterSetup s;
        s.bus = VuxBus::I2c;
        s.i2cAddress = address;
        return s;
    }
    Bytes Run(const Transaction& t) { return host.Exchange(t.s.bytes, t.reads); }
    std::string Problems() const { return testing::ProblemLines(board); }

    Board board;
    EcChip& ec;
    VuxAdapter adapter;
    MpsseHost host{board};
};

TEST(VuxI2c, ACommandIsWrittenAndItsAnswerReadAfterARepeatedStart) {
    I2cRig rig;
    rig.ec.Poke(0x1234, 0xA7);
    // Address, four command bytes and the read address acknowledged; then ACK and the byte.
    EXPECT_EQ(rig.Run(Command(0xC8, Read(0x1234), 2)), (Bytes{0, 0, 0, 0, 0, 0, 0x50, 0xA7}));
    EXPECT_EQ(rig.Run(Command(0xC8, Write(0x2000, 0x5A), 0)), Bytes(6, 0));
    EXPECT_EQ(rig.ec.Peek(0x2000), 0x5A);
    EXPECT_EQ(rig.Run(Command(0xC8, {0x3E}, 1)), (Bytes{0, 0, 0, VuxTarget::kIdByte}));
    EXPECT_EQ(rig.adapter.i2c->Counters().frames, 5u);
    EXPECT_EQ(rig.Problems(), "");
}

// Over I2C the answer's first byte is its handshake byte: one byte late, the host's two bytes
// are a wait and the ACK, and the data byte is not among them.
TEST(VuxI2c, ALateAckPushesTheDataOutOfTheField) {
    I2cRig rig;
    rig.ec.Poke(0x1234, 0xA7);
    rig.adapter.target->SetLateAck(1);
    EXPECT_EQ(rig.Run(Command(0xC8, Read(0x1234), 3)), (Bytes{0, 0, 0, 0, 0, 0, 0x5F, 0x50, 0xA7}));
    EXPECT_EQ(rig.Run(Command(0xC8, Read(0x1234), 2)), (Bytes{0, 0, 0, 0, 0, 0, 0x5F, 0x50}));
    EXPECT_EQ(rig.Problems(), "");
}

// Only its own address is acknowledged: on any other nobody pulls SDA low, and reads get 0xFF.
TEST(VuxI2c, TheInterfaceAnswersItsOwnAddressOnly) {
    struct Case {
        const char* what;
        uint8_t at;
        uint8_t asked;
        bool silent;
        Bytes answer;
    };
    const Case cases[] = {
        {"its address", 0xCA, 0xCA, false, {0, 0, 0, 0x5A}},
        {"another", 0xCA, 0xC8, false, {1, 1, 1, 0xFF}},
        {"silent", 0xC8, 0xC8, true, {1, 1, 1, 0xFF}},
    };
    for (const Case& c : cases) {
        I2cRig rig(0x4F85, c.at);
        rig.adapter.target->SetSilent(c.silent);
        EXPECT_EQ(rig.Run(Command(c.asked, {0x3E}, 1)), c.answer) << c.what;
    }
}

// The answer's first byte is settled when the host clocks it: after a short pause a slow
// register still answers 0x5F, and with one byte after it there is no room for the data.
TEST(VuxI2c, ASlowRegisterNeedsTheLongerPause) {
    struct Case {
        uint16_t addr;
        uint32_t pauseUs;
        Bytes answer;
    };
    const Case cases[] = {
        {0xFD00, 20, {0x5F, 0x50}},
        {0xFD00, 200, {0x50, 0xA7}},
        {0x1234, 20, {0x50, 0xA7}},
        {0x1234, 0, {0x50, 0xA7}},
    };
    for (const Case& c : cases) {
        I2cRig rig;
        rig.ec.Poke(c.addr, 0xA7);
        const Bytes got = rig.Run(Command(0xC8, Read(c.addr), 2, c.pauseUs));
        ASSERT_EQ(got.size(), 8u);
        EXPECT_EQ(Bytes(got.begin() + 6, got.end()), c.answer)
            << std::hex << c.addr << " after " << std::dec << c.pauseUs << " us";
    }
}

// Bit 0 of 0x1437 set through the interface must be cleared again by the host (4F8x, 4F9x).
TEST(VuxI2c, Register1437LeftSetIsAProblem) {
    struct Case {
        uint16_t chipId;
        Bytes values;  // written to 0x1437 in turn
        bool problem;
    };
    const Case cases[] = {
        {0x4F85, {0x01}, true},
        {0x4F85, {0x81, 0x80}, false},
        {0x4F90, {0x03}, true},
        {0x5D10, {0x01}, false},
    };
    for (const Case& c : cases) {
        I2cRig rig(c.chipId);
        for (uint8_t v : c.values)
            rig.Run(Command(0xC8, Write(0x1437, v), 0));
        char expected[96];
        std::snprintf(expected, sizeof expected,
                      "vux %04X: bit 0 of 1437 was set through the interface and is still set\n",
                      c.chipId);
        EXPECT_EQ(rig.Problems(), c.problem ? expected : "") << std::hex << c.chipId;
    }
}

TEST(VuxI2c, WhatTheHostDoesAgainstTheProtocolIsAProblem) {
    Transaction ackedLast;
    ackedLast.Start();
    ackedLast.Out(0xC8);
    ackedLast.Out(0x3E);
    ackedLast.Start();
    ackedLast.Out(0xC9);
    ackedLast.In(false);
    ackedLast.Stop();

    Transaction noAnswer;
    noAnswer.Start();
    noAnswer.Out(0xC9);
    noAnswer.In(true);
    noAnswer.Stop();

    Transaction together;
    together.s.dir |= 0x03;
    together.s.Set(0x03, true);
    together.s.Set(0x03, false);
    together.Stop();

    // The host keeps SDA driven high (the last bit of 0x33) through the acknowledge clock.
    Transaction held;
    held.Start();
    held.Out(0xC8);
    held.s.Drive(0x02, true);
    held.s.bytes.insert(held.s.bytes.end(), {0x11, 0x00, 0x00, 0x33, 0x22, 0x00, 0x87});
    ++held.reads;
    held.Stop();

    Transaction cut;
    cut.Start();
    cut.Out(0xC8);
    cut.Out(0x30);
    cut.Out(0x00);
    cut.Stop();

    struct Case {
        const char* what;
        const Transaction& t;
        const char* problem;
    };
    const Case cases[] = {
        {"the last byte read ACKed", ackedLast,
         "vux i2c: a read ended by a stop after an ACK: the last byte read must be NACKed"},
        {"a read with nothing to read", noAnswer, "vux i2c: a read with no answer waiting"},
        {"SCL and SDA at once", together, "vux i2c: SCL and SDA changed in one step"},
        {"SDA driven against the acknowledge", held,
         "vux i2c: the adapter drives SDA high while the interface holds it low"},
        {"a command cut short", cut, "vux 4F85: command 30 cut short after 2 bytes"},
    };
    for (const Case& c : cases) {
        I2cRig rig;
        rig.Run(c.t);
        EXPECT_EQ(rig.Problems(), std::string(c.problem) + "\n") << c.what;
    }
}

}  // namespace
}  // namespace bench
