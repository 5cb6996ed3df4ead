// The EC's Vux debug interface over SPI, behind an FTDI adapter's MPSSE, driven with SPI frames
// written out by hand: waking, the handshake's wait bytes at each clock, the slow registers of
// each family, the commands and spaces, the protocol problems it logs and the faults it can be
// given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/harness/vux_adapter_board.h"
#include "bench/models/vux_target.h"
#include "tests/bench/mpsse_host.h"

namespace bench {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::MpsseHost;
using testing::Pins;
using testing::SpiFrame;

// The MPSSE divides its base by 2 * (1 + divisor), so 9 gives 60 / 20 = 3 MHz and a byte takes
// about 2.67 us. Most wait counts below hold for this clock.
constexpr uint16_t k3MHz = 9;  // divisor on the 60 MHz base

// The address goes out high byte first and its top byte picks the space: 0x010081 becomes 30 01 00
// 81, while 0x1234 has 00 there.
Bytes Read(uint32_t addr) {
    return {0x30, static_cast<uint8_t>(addr >> 16), static_cast<uint8_t>(addr >> 8),
            static_cast<uint8_t>(addr)};
}
Bytes Write(uint32_t addr, uint8_t value) {
    return {0x40, static_cast<uint8_t>(addr >> 16), static_cast<uint8_t>(addr >> 8),
            static_cast<uint8_t>(addr), value};
}

// The count of leading wait bytes is also the index of the ACK. An answer of nothing but waits
// gives answer.size(), so a caller that indexes with it needs a window that reaches the ACK.
size_t Waits(const Bytes& answer) {
    size_t n = 0;
    while (n < answer.size() && answer[n] == VuxTarget::kWait)
        ++n;
    return n;
}

// A board with an EC whose debug interface an FT2232H reaches over SPI, the host's pins set up
// and the clock at `divisor`; `wake` sends the frame that wakes the interface.
struct SpiRig {
    explicit SpiRig(uint16_t chipId = 0x4F85, uint16_t divisor = k3MHz, bool wake = true)
        : ec(*board.AddIndexedEc(chipId)), adapter(AddVuxAdapter(board, ec)) {
        host.SpiSetUp(divisor);
        // The frame that wakes the interface gets no answer itself, so its 66 bytes are dropped
        // here and a test's own first frame finds the interface awake.
        if (wake) Frame(Read(0xFF22), 66);
    }
    // rx counts both the bytes the frame clocks in and those the host expects back; 0 suits a
    // write, which has no answer.
    Bytes Frame(const Bytes& tx, uint32_t rx) { return host.Exchange(SpiFrame(tx, rx), rx); }
    VuxTarget& Target() { return *adapter.target; }
    std::string Problems() const { return testing::ProblemLines(board); }

    // Members are initialised in this order: ec refers into board, and adapter and host are built
    // on it, so board has to stay first.
    Board board;
    EcChip& ec;
    VuxAdapter adapter;
    MpsseHost host{board};
};

TEST(VuxSpi, TheFirstFrameWakesTheInterfaceAndADisablePutsItToSleep) {
    SpiRig rig(0x4F85, k3MHz, false);
    rig.ec.Poke(0x2000, 0xA7);
    EXPECT_TRUE(rig.adapter.spi->Asleep());
    EXPECT_EQ(rig.Frame(Read(0x2000), 66), Bytes(66, 0xFF)) << "asleep: nothing answers";
    const Bytes awake = rig.Frame(Read(0x2000), 10);
    EXPECT_EQ(awake, (Bytes{0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x50, 0xA7, 0xFF, 0xFF, 0xFF}));
    // The disable answers in its own frame, with no wait bytes before 0x8C. The frame after it is
    // lost again in waking the interface.
    EXPECT_EQ(rig.Frame({0xF3}, 1), Bytes{0x8C});
    EXPECT_TRUE(rig.adapter.spi->Asleep());
    EXPECT_EQ(rig.Frame(Read(0x2000), 10), Bytes(10, 0xFF));
    EXPECT_EQ(rig.Frame(Read(0x2000), 10), awake);
    EXPECT_EQ(rig.Problems(), "");
}

// The interface needs a time, not a number of bytes, to answer: the faster the clock, the more
// wait bytes the host clocks in before the ACK.
TEST(VuxSpi, TheHandshakeWaitsTheSameTimeAtEveryClock) {
    struct Case {
        uint16_t divisor;
        size_t waits;
    };
    // The clocks are 1, 2, 3 and 6 MHz, a byte lasting 8, 4, 2.67 and 1.33 us. The waits thus take
    // 16, 12, 13.3 and 12 us: one delay rounded up to whole bytes.
    const Case cases[] = {{29, 2}, {14, 3}, {9, 5}, {4, 9}};
    for (const Case& c : cases) {
        SpiRig rig(0x4F85, c.divisor);
        rig.ec.Poke(0x1234, 0x3C);
        const Bytes answer = rig.Frame(Read(0x1234), 20);
        ASSERT_EQ(Waits(answer), c.waits) << "divisor " << c.divisor;
        EXPECT_EQ(answer[c.waits], VuxTarget::kAck);
        EXPECT_EQ(answer[c.waits + 1], 0x3C);
    }
}

// A late target answers n more waits once it is ready: in a field of ten bytes at 3 MHz the ACK
// moves from the sixth byte towards the last, and past it; from a later command on, the commands
// before it answer on time. An answer without a handshake comes at once.
TEST(VuxSpi, ALateAckComesTheBytesLateItIsSetTo) {
    const Bytes onTime = {0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x50, 0x3C, 0xFF, 0xFF, 0xFF};
    const Bytes lastButData = {0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x50, 0x3C};
    const Bytes ackLast = {0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x50};
    struct Case {
        uint32_t late;
        uint64_t from;
        Bytes first;
        Bytes second;
    };
    const Case cases[] = {
        {0, 1, onTime, onTime},      {3, 1, lastButData, lastButData},
        {4, 1, ackLast, ackLast},    {5, 1, Bytes(10, 0x5F), Bytes(10, 0x5F)},
        {4, 2, onTime, ackLast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.late << " bytes late from command " << c.from);
        SpiRig rig;
        rig.ec.Poke(0x1234, 0x3C);
        rig.Target().SetLateAck(c.late, c.from);
        EXPECT_EQ(rig.Frame(Read(0x1234), 10), c.first);
        EXPECT_EQ(rig.Frame(Read(0x1234), 10), c.second);
        EXPECT_EQ(rig.Frame({0x3E}, 1), Bytes{VuxTarget::kIdByte});
        EXPECT_EQ(rig.Problems(), "");
    }
}

// At 3 MHz a slow register takes about fifty wait bytes, inside a window of 61; the slower ones
// about six, inside the window of nine a host measures on a plain register.
TEST(VuxSpi, SlowRegistersAreTheFamilysRanges) {
    // At 3 MHz plain means 5 wait bytes, slower 6 and slow 50 to 58. IsSlow() is true for both of
    // the last two and does not tell them apart.
    enum Speed { kPlain, kSlower, kSlow };
    struct Case {
        uint16_t chipId;
        uint16_t addr;
        Speed speed;
    };
    // Several cases sit on the two sides of a range's edge: on 4F85 0xFCCF is slow and 0xFCD0
    // plain, 0xFDFF slow and 0xFE00 plain. The other ids show which ranges a family has: 0x0400 is
    // slower on 4F85 but plain on 7D80.
    const Case cases[] = {
        {0x4F85, 0xFCAF, kPlain},  {0x4F85, 0xFCB0, kSlow},   {0x4F85, 0xFCCF, kSlow},
        {0x4F85, 0xFCD0, kPlain},  {0x4F85, 0xFDFF, kSlow},   {0x4F85, 0xFE00, kPlain},
        {0x4F85, 0x0400, kSlower}, {0x4F85, 0x0508, kSlower}, {0x4F85, 0x0600, kPlain},
        {0x4F85, 0x08FF, kSlower}, {0x4F85, 0x0900, kPlain},  {0x7D80, 0xFD00, kSlow},
        {0x7D80, 0x0400, kPlain},  {0x5D10, 0xFCB0, kSlow},   {0x4F70, 0xFD00, kSlow},
        {0x4F70, 0x0800, kPlain},  {0x7A46, 0x0500, kSlower}, {0x7DA1, 0x0800, kSlower},
        {0x5D21, 0x0400, kSlower}, {0x6E01, 0xFD80, kSlow},   {0x7B52, 0xFD00, kPlain},
        {0x0C51, 0xFD00, kPlain},  {0x7C70, 0xFD00, kPlain},
    };
    for (const Case& c : cases) {
        SpiRig rig(c.chipId);
        // After 58 waits, the most accepted below, the ACK is at index 58 and the data at 59, so
        // 61 bytes are enough.
        const Bytes answer = rig.Frame(Read(c.addr), 61);
        const size_t waits = Waits(answer);
        SCOPED_TRACE(::testing::Message() << std::hex << c.chipId << " " << c.addr);
        EXPECT_EQ(rig.Target().IsSlow(c.addr), c.speed != kPlain);
        if (c.speed == kSlow) {
            EXPECT_GE(waits, 50u);
            EXPECT_LE(waits, 58u);
        } else {
            EXPECT_EQ(waits, c.speed == kSlower ? 6u : 5u);
        }
        EXPECT_EQ(answer[waits], VuxTarget::kAck);
    }
}

// 0x33 reads the byte after the current address, with that byte's own wait.
TEST(VuxSpi, ReadNextFollowsTheCurrentAddress) {
    SpiRig rig;
    const Bytes values = {0x11, 0x22, 0x33};
    for (size_t i = 0; i < values.size(); ++i)
        rig.ec.Poke(static_cast<uint16_t>(0xFCCE + i), values[i]);
    // This relies on a braced list being evaluated left to right: each 0x33 takes its address from
    // the frame before it.
    std::vector<Bytes> answers = {rig.Frame(Read(0xFCCE), 61), rig.Frame({0x33}, 61),
                                  rig.Frame({0x33}, 61)};
    for (size_t i = 0; i < answers.size(); ++i) {
        const size_t waits = Waits(answers[i]);
        EXPECT_EQ(waits > 10, i < 2) << "FCCE and FCCF are slow, FCD0 is not";
        EXPECT_EQ(answers[i][waits + 1], values[i]);
    }
    // A read leaves the current address on the byte it read and 0x33 steps before reading, so two
    // steps from 0xFCCE end here.
    EXPECT_EQ(rig.Target().CurrentAddress(), 0xFCD0u);
}

TEST(VuxSpi, CommandsAndTheirAnswers) {
    struct Case {
        const char* what;
        uint16_t chipId;
        Bytes tx;
        uint32_t rx;
        Bytes answer;
        const char* problem;  // null: none
    };
    // A halt goes through the same handshake as a read but carries no data, so 0xFF follows the
    // ACK.
    const Bytes acked = {0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x50, 0xFF, 0xFF, 0xFF};
    const Case cases[] = {
        {"identification", 0x4F85, {0x3E}, 1, {VuxTarget::kIdByte}, nullptr},
        {"status, running", 0x4F85, {0x3D}, 1, {0x00}, nullptr},
        {"halt", 0x4F85, {0xC8}, 9, acked, nullptr},
        {"disable", 0x4F85, {0xF3}, 1, {0x8C}, nullptr},
        {"a write answers nothing, and a byte clocked after it is a second command",
         0x4F85,
         Write(0x2000, 0x5A),
         1,
         {0xFF},
         "vux 4F85: byte 00 after the complete command 40"},
        {"no status on 6E0x", 0x6E01, {0x3D}, 1, {0xFF}, "vux 6E01: unknown command 3D"},
        {"no halt on 6E0x", 0x6E01, {0xC8}, 9, Bytes(9, 0xFF), "vux 6E01: unknown command C8"},
        {"unknown", 0x4F85, {0x77}, 1, {0xFF}, "vux 4F85: unknown command 77"},
    };
    for (const Case& c : cases) {
        SpiRig rig(c.chipId);
        EXPECT_EQ(rig.Frame(c.tx, c.rx), c.answer) << c.what;
        // Comparing the whole log also shows that neither the command nor the waking frame logged
        // anything else.
        EXPECT_EQ(rig.Problems(), c.problem ? std::string(c.problem) + "\n" : "") << c.what;
    }
}

TEST(VuxSpi, HaltShowsInTheStatusAndWritesReachTheEc) {
    SpiRig rig;
    rig.Frame({0xC8}, 9);
    EXPECT_TRUE(rig.Target().Halted());
    EXPECT_EQ(rig.Frame({0x3D}, 1), Bytes{0x80});
    rig.Frame(Write(0x2000, 0x5A), 0);
    rig.Frame(Write(EcChip::kRegRevision, 0x00), 0);
    EXPECT_EQ(rig.ec.Peek(0x2000), 0x5A);
    EXPECT_EQ(rig.ec.Peek(EcChip::kRegRevision), rig.ec.Revision()) << "read-only";
    // The write to the read-only register counts too: the counter follows the commands, not the
    // bytes that changed.
    EXPECT_EQ(rig.Target().Counters().writes, 2u);
}

TEST(VuxSpi, TheSpacesOfTheChip) {
    struct Case {
        const char* what;
        uint16_t chipId;
        uint32_t addr;
        uint8_t expected;
        const char* problem;
    };
    // Top byte 01 is the SFRs, from 0x80 up, and 02 the IRAM, except on 6E01, where 0x021234 gives
    // the byte poked at 0x1234. SP and P0 are expected at the 8051's reset values, 0x07 and 0xFF.
    const Case cases[] = {
        {"SP", 0x4F85, 0x010081, 0x07, nullptr},
        {"P0", 0x4F85, 0x010080, 0xFF, nullptr},
        {"ACC", 0x4F85, 0x0100E0, 0x00, nullptr},
        {"IRAM", 0x4F85, 0x020010, 0x00, nullptr},
        {"the XRAM again on 6E0x", 0x6E01, 0x021234, 0xA7, nullptr},
        {"nothing there", 0x4F85, 0x030000, 0xFF,
         "vux 4F85: read of 030000, which no space of the chip holds"},
        {"below the SFRs", 0x4F85, 0x010000, 0xFF,
         "vux 4F85: read of 010000, which no space of the chip holds"},
    };
    for (const Case& c : cases) {
        SpiRig rig(c.chipId);
        rig.ec.Poke(0x1234, 0xA7);
        const Bytes answer = rig.Frame(Read(c.addr), 9);
        // At 3 MHz five waits put the ACK at index 5 and the data at 6.
        EXPECT_EQ(answer[6], c.expected) << c.what;
        EXPECT_EQ(rig.Problems(), c.problem ? std::string(c.problem) + "\n" : "") << c.what;
    }
    SpiRig rig;
    rig.Frame(Write(0x020010, 0x42), 0);
    rig.Frame(Write(0x0100F0, 0x24), 0);
    EXPECT_EQ(rig.Target().Iram(0x10), 0x42);
    EXPECT_EQ(rig.Target().Sfr(0xF0), 0x24);
    EXPECT_EQ(rig.Frame(Read(0x020010), 9)[6], 0x42);
}

TEST(VuxSpi, WhatTheHostDoesAgainstTheProtocolIsAProblem) {
    using testing::BytesOut;
    using testing::kSpiIdle;
    using testing::kSpiSelect;
    struct Case {
        const char* what;
        Bytes stream;
        const char* problem;
    };
    // In the pin bytes bit 0 is SCK, bit 2 MISO and bit 3 the chip select: 0x09 then 0x01 lowers
    // the select with SCK still high, and direction 0x0F makes MISO an output as well. 13 02
    // shifts out three bits, since the MPSSE's length byte is one less than the count.
    const Case cases[] = {
        {"select with SCK high",
         Cat({Pins(0x09, 0x0B), Pins(0x01, 0x0B), Pins(0x00, 0x0B), BytesOut({0x3E}), kSpiIdle}),
         "vux spi: chip select went low with SCK high: the interface takes SPI mode 0"},
        {"deselect inside a byte", Cat({kSpiSelect, {0x13, 0x02, 0x30}, kSpiIdle}),
         "vux spi: chip select rose 3 bits into a byte"},
        {"a command cut short", SpiFrame({0x30, 0x00}, 0),
         "vux 4F85: command 30 cut short after 2 bytes"},
        {"two commands in one frame", SpiFrame(Cat({Write(0x2000, 1), Write(0x2001, 2)}), 0),
         "vux 4F85: byte 40 after the complete command 40"},
        {"the adapter drives MISO", Cat({Pins(0x00, 0x0F), kSpiIdle}),
         "vux spi: the adapter drives MISO (ADBUS2) while the interface is selected"},
    };
    for (const Case& c : cases) {
        SpiRig rig;
        rig.host.Write(c.stream);
        const std::string problems = rig.Problems();
        // One mistake may bring further lines, so the first alone is compared and the whole log
        // printed on a failure. An empty log gives an empty string, which matches no case.
        EXPECT_EQ(problems.substr(0, problems.find('\n')), c.problem) << c.what << "\n" << problems;
    }
}

// The faults the interface can be given, each seen on a read of 0x1234 (holding 0xA7) with the
// window a host uses while it has not measured the interface, then on the next read.
TEST(VuxSpi, Faults) {
    // 5 waits, the ACK, the data and 59 bytes of 0xFF make up the 66 clocked in. The data is at
    // index 6: garbled makes it 0xA7 ^ 0x0F = 0xA8, dropped 0xFF, and the handshake before it
    // stays whole.
    const Bytes good = Cat({Bytes(5, 0x5F), {0x50, 0xA7}, Bytes(59, 0xFF)});
    Bytes garbled = good;
    garbled[6] = 0xA7 ^ 0x0F;
    Bytes dropped = good;
    dropped[6] = 0xFF;
    struct Case {
        const char* what;
        std::function<void(SpiRig&)> fault;
        // The pair of answers tells a fault that passes, such as one lost answer, from one that
        // stays, such as a silent interface.
        Bytes first;
        Bytes then;
    };
    const Case cases[] = {
        {"never ready", [](SpiRig& r) { r.Target().SetNeverReady(true); }, Bytes(66, 0x5F),
         Bytes(66, 0x5F)},
        {"an answer lost", [](SpiRig& r) { r.Target().LoseAnswers(1); }, Bytes(66, 0xFF), good},
        {"silent", [](SpiRig& r) { r.Target().SetSilent(true); }, Bytes(66, 0xFF), Bytes(66, 0xFF)},
        {"EC read garbled",
         [](SpiRig& r) {
             r.board.Faults().Add({OpClass::EcRead, 1, FaultAction::Corrupt, 0x0F});
         },
         garbled, good},
        {"EC read lost",
         [](SpiRig& r) {
             r.board.Faults().Add({OpClass::EcRead, 1, FaultAction::Drop});
         },
         dropped, good},
        {"EC stops answering",
         [](SpiRig& r) {
             r.board.Faults().Add({OpClass::EcRead, 1, FaultAction::StopAnswering});
         },
         Bytes(66, 0xFF), Bytes(66, 0xFF)},
    };
    for (const Case& c : cases) {
        SpiRig rig;
        rig.ec.Poke(0x1234, 0xA7);
        // The fault is set after the wake frame and the Poke, so the first read below is the one
        // that meets it.
        c.fault(rig);
        EXPECT_EQ(rig.Frame(Read(0x1234), 66), c.first) << c.what;
        EXPECT_EQ(rig.Frame(Read(0x1234), 66), c.then) << c.what;
    }
}

}  // namespace
}  // namespace bench
