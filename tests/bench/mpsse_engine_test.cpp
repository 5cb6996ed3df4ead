// The MPSSE of an FTDI channel, driven through the FTDI device interface with MPSSE bytes written
// out by hand, against what FTDI's command set says the engine does: bad commands, the clock
// divisor and divide-by-5, the edges data goes out and comes in on, bit and byte shifts, the pin
// bytes, loopback, commands split across writes, and the set-ups it counts as problems.
#include "bench/models/mpsse_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bench/mpsse_rig.h"

namespace bench {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::ChipOf;
using testing::Divisor;
using testing::MpsseHost;
using testing::PinProbe;
using testing::Pins;

using Rig = testing::MpsseRig;
using testing::Ready;

TEST(Mpsse, BadCommandsAreAnsweredFaAndTheOpcodeAndTheEngineGoesOn) {
    struct Case {
        const char* what;
        FtdiType type;
        Bytes stream;
        Bytes answer;
        uint64_t bad;
    };
    const Case cases[] = {
        {"unknown AA", FtdiType::Ft2232H, {0xAA, 0x87}, {0xFA, 0xAA}, 1},
        {"unknown AB", FtdiType::Ft2232H, {0xAB, 0x87}, {0xFA, 0xAB}, 1},
        {"9E is the FT232H's", FtdiType::Ft2232H, {0x9E, 0x87}, {0xFA, 0x9E}, 1},
        {"MCU host commands", FtdiType::Ft4232H, {0x90, 0x87}, {0xFA, 0x90}, 1},
        {"hi-speed set-up known", FtdiType::Ft2232H, {0x8A, 0x97, 0x8D, 0x87}, {}, 0},
        {"8A on an FT2232D", FtdiType::Ft2232C, {0x8A, 0x87}, {0xFA, 0x8A}, 1},
        {"97 8D on an FT2232D", FtdiType::Ft2232C, {0x97, 0x8D, 0x87}, {0xFA, 0x97, 0xFA, 0x8D}, 2},
        {"the next command still runs",
         FtdiType::Ft2232H,
         {0xAA, 0x81, 0x87},
         {0xFA, 0xAA, 0xFF},
         1},
    };
    for (const Case& c : cases) {
        Rig rig(c.type);
        // One byte more is asked for than should come: none comes.
        EXPECT_EQ(rig.host.Read(0, 0).size(), 0u);
        rig.host.Write(c.stream);
        EXPECT_EQ(rig.host.Read(c.answer.size() + 1, 100000), c.answer) << c.what;
        EXPECT_EQ(rig.Engine().Counters().badCommands, c.bad) << c.what;
        EXPECT_EQ(rig.board.Problems().size(), c.bad) << c.what << "\n" << rig.Problems();
    }
}

// SCK = base / ((1 + divisor) * 2): base 60 MHz with the divide-by-5 off (hi-speed chips only),
// 12 MHz with it on, as after reset and always on an FT2232D. Three-phase clocking makes each
// bit one and a half periods.
TEST(Mpsse, TheClockFollowsDivisorDivideBy5AndThreePhase) {
    struct Case {
        FtdiType type;
        Bytes setUp;
        uint16_t divisor;
        uint32_t bitsPerSecond;
    };
    const Case cases[] = {
        {FtdiType::Ft2232H, {0x8A}, 4, 6000000},
        {FtdiType::Ft2232H, {0x8A}, 9, 3000000},
        {FtdiType::Ft2232H, {0x8A}, 29, 1000000},
        {FtdiType::Ft2232H, {0x8A}, 299, 100000},
        {FtdiType::Ft2232H, {}, 0, 6000000},
        {FtdiType::Ft4232H, {0x8A, 0x8B}, 5, 1000000},
        {FtdiType::Ft2232C, {}, 0, 6000000},
        {FtdiType::Ft2232C, {}, 5, 1000000},
        {FtdiType::Ft2232H, {0x8A, 0x8C}, 4, 4000000},
    };
    for (const Case& c : cases) {
        Rig rig(c.type);
        rig.host.Write(Cat({c.setUp, Ready(c.divisor), {0x11, 0x01, 0x00, 0x00, 0x00}}));
        const std::vector<PinTime> rising = rig.probe.RisingTimes();
        ASSERT_EQ(rising.size(), 16u);
        const PinTime bitTime = (rising.back() - rising.front()) / 15;
        EXPECT_EQ(kPinTimePerUs * 1000000 / bitTime, c.bitsPerSecond)
            << "divisor " << c.divisor << " after " << c.setUp.size() << " set-up commands";
    }
}

// Bits go out MSB first (LSB first with 0x08), on DO ahead of the rising edge when they change
// on the falling edge (0x01), at the rising edge otherwise; bit shifts take length-1 in 0-7.
TEST(Mpsse, DataOutIsOnDoAtEachRisingEdge) {
    struct Case {
        Bytes command;
        std::vector<int> bits;
    };
    const Case cases[] = {
        {{0x11, 0x00, 0x00, 0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}},
        {{0x19, 0x00, 0x00, 0xC1}, {1, 0, 0, 0, 0, 0, 1, 1}},
        {{0x10, 0x00, 0x00, 0xC1}, {1, 1, 0, 0, 0, 0, 0, 1}},
        {{0x11, 0x01, 0x00, 0xF0, 0x0F}, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {{0x13, 0x00, 0x80}, {1}},
        {{0x13, 0x02, 0xA0}, {1, 0, 1}},
        {{0x1B, 0x02, 0x05}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.host.Write(Cat({Ready(), c.command}));
        EXPECT_EQ(rig.probe.DoAtRising(), c.bits) << std::hex << int(c.command[0]);
        EXPECT_FALSE(rig.probe.Sck()) << "SCK ends where it idles";
        EXPECT_TRUE(rig.board.Problems().empty()) << rig.Problems();
    }
}

// The probe changes DI after each falling edge, so a read on either edge sees each bit once.
// Bits read in bit mode, MSB first, end in the low bits of the answer; LSB first, in the high.
TEST(Mpsse, DataInIsTakenFromDi) {
    struct Case {
        Bytes command;
        Bytes di;
        Bytes answer;
    };
    const Case cases[] = {
        {{0x24, 0x00, 0x00}, {0x5A}, {0x5A}},
        {{0x24, 0x01, 0x00}, {0x12, 0x34}, {0x12, 0x34}},
        {{0x20, 0x00, 0x00}, {0x5A}, {0x5A}},
        {{0x2C, 0x00, 0x00}, {0xC1}, {0x83}},
        {{0x22, 0x00}, {0x80}, {0x01}},
        {{0x22, 0x02}, {0xA0}, {0x05}},
        {{0x26, 0x02}, {0xA0}, {0x05}},
        {{0x2A, 0x02}, {0xA0}, {0xA0}},
        {{0x31, 0x00, 0x00, 0xFF}, {0x3C}, {0x3C}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.probe.di = c.di;
        Bytes got = rig.host.Exchange(Cat({Ready(), c.command, {0x87}}), c.answer.size());
        EXPECT_EQ(got, c.answer) << std::hex << int(c.command[0]);
    }
}

TEST(Mpsse, LoopbackReadsBackWhatGoesOut) {
    Rig rig;
    rig.probe.di = {0x00, 0x00};
    const Bytes shift = {0x31, 0x00, 0x00, 0xA7, 0x87};
    EXPECT_EQ(rig.host.Exchange(Cat({Ready(), {0x84}, shift}), 1), Bytes{0xA7});
    EXPECT_EQ(rig.host.Exchange(Cat({{0x85}, shift}), 1), Bytes{0x00}) << "loopback off: DI";
}

TEST(Mpsse, PinCommandsSetAndReadTheLowAndHighBytes) {
    Rig rig;
    rig.probe.di = {0x00};  // the probe holds DI low
    Bytes got = rig.host.Exchange({0x80, 0xA3, 0x0B, 0x81, 0x82, 0x05, 0x0F, 0x83, 0x87}, 2);
    EXPECT_EQ(rig.probe.changes.back().value, 0xA3);
    EXPECT_EQ(rig.probe.changes.back().dir, 0x0B);
    // Low: outputs 0, 1, 3 as set (1, 1, 0), inputs high through the pull-ups but DI.
    // High: outputs 0-3 as set, inputs high.
    EXPECT_EQ(got, (Bytes{0xF3, 0xF5}));
    EXPECT_EQ(rig.Engine().HighValue(), 0x05);
}

// A write may end inside a command: the engine waits for the rest of its opcode and arguments,
// and clocks a shift's data bytes as they come, the clock standing still in between.
TEST(Mpsse, ACommandSplitAcrossWritesWaitsForTheRest) {
    Rig rig;
    rig.host.Write(Cat({Divisor(0), {0x80, 0x08}}));
    EXPECT_EQ(rig.Engine().LowDirection(), 0x00);
    EXPECT_EQ(rig.Engine().Pending(), 2u);
    rig.host.Write({0x0B, 0x11, 0x01, 0x00, 0xAA});
    EXPECT_EQ(rig.Engine().LowDirection(), 0x0B);
    EXPECT_EQ(rig.probe.RisingTimes().size(), 8u) << "the shift waits for its second byte";
    EXPECT_EQ(rig.Engine().Pending(), 0u);
    rig.board.Clock().AdvanceUs(1000);
    rig.host.Write({0x55});
    const std::vector<PinTime> rising = rig.probe.RisingTimes();
    ASSERT_EQ(rising.size(), 16u);
    EXPECT_GT(rising[8] - rising[7], PinTimeOfUs(1000)) << "the second byte goes when it is in";
    EXPECT_EQ(rig.Engine().Pending(), 0u);
}

TEST(Mpsse, ClockingAgainstItsSetUpIsAProblem) {
    const Bytes shift = {0x11, 0x00, 0x00, 0xAA};
    struct Case {
        const char* what;
        Bytes stream;
        const char* problem;  // null: none
    };
    const Case cases[] = {
        {"set up", Cat({Ready(), shift}), nullptr},
        {"no divisor", Cat({Pins(0x08, 0x0B), shift}), "before the clock divisor was set (86)"},
        {"SCK an input", Cat({Divisor(0), Pins(0x08, 0x0A), shift}), "SCK (ADBUS0) not an output"},
        {"DO an input", Cat({Divisor(0), Pins(0x08, 0x09), shift}), "DO (ADBUS1) not an output"},
        {"adaptive clocking", Cat({{0x96}, Ready(), shift}), "adaptive clocking is on"},
        {"adaptive off again", Cat({{0x96, 0x97}, Ready(), shift}), nullptr},
        {"wait on GPIOL1", Cat({Ready(), {0x88}}), "waits on GPIOL1"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.host.Write(c.stream);
        const std::string problems = rig.Problems();
        if (!c.problem) {
            EXPECT_EQ(problems, "") << c.what;
            continue;
        }
        EXPECT_NE(problems.find(c.problem), std::string::npos) << c.what << ": " << problems;
        EXPECT_EQ(problems.find("ftdi FTVUX001A MPSSE: "), 0u) << problems;
    }
}

// Entering MPSSE mode makes every pin an input and the divide-by-5 on again.
TEST(Mpsse, BitModeResetReleasesThePins) {
    Rig rig;
    rig.host.Write(Cat({{0x8A}, Ready(9)}));
    EXPECT_EQ(rig.Engine().SckHz(), 3000000u);
    const ftdi::DeviceOps& ops = rig.host.Ops();
    ASSERT_EQ(ops.setBitMode(ops.ctx, rig.host.handle, 0, 0), 0);
    ASSERT_EQ(ops.setBitMode(ops.ctx, rig.host.handle, 0, 2), 0);
    EXPECT_EQ(rig.probe.changes.back().dir, 0x00);
    EXPECT_TRUE(rig.Engine().DivideBy5());
    EXPECT_FALSE(rig.Engine().ThreePhase());
}

}  // namespace
}  // namespace bench
