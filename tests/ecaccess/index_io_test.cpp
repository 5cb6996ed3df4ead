// Index I/O on the bench's window, over each profile's transport (the console's port kit, the
// flash tool's own window): exact port traffic of block transfers, the window check and the
// bases the window cannot use.
#include "ecaccess/index_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/output_capture.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/transport_table.h"
#include "tests/ecaccess/access_profiles.h"
#include "tests/ecaccess/window_trace.h"

namespace {

using bench::In8Event;
using bench::Out8Event;
using bench::PortEvent;
using ectest::ProfileValue;
using ectest::WindowTrace;

// The three ports after the base form the window: an address is latched through the high and low
// ports, and the data port then reads or writes that register.
constexpr uint16_t kBase = bench::IndexWindow::kDefaultBase;
constexpr uint16_t kHigh = kBase + 1;
constexpr uint16_t kLow = kBase + 2;
constexpr uint16_t kData = kBase + 3;

// Both profiles leave the same bytes in the chip; only the port traffic differs, nine writes
// against eight for this block.
struct BlockWriteProfile : ectest::ProfileValue {
    std::vector<PortEvent> blockWrite;  // bytes 1, 2, 3 written at 0x10FE
};

const BlockWriteProfile kBlockWriteProfiles[] = {
    // The kit takes one byte a call, each a whole address-and-data transaction.
    {{ectest::kKavrin},
     {Out8Event(kHigh, 0x10), Out8Event(kLow, 0xFE), Out8Event(kData, 1), Out8Event(kHigh, 0x10),
      Out8Event(kLow, 0xFF), Out8Event(kData, 2), Out8Event(kHigh, 0x11), Out8Event(kLow, 0x00),
      Out8Event(kData, 3)}},
    // The flash tool streams the block like a read.
    {{ectest::kZelflash},
     {Out8Event(kHigh, 0x10), Out8Event(kLow, 0xFE), Out8Event(kData, 1), Out8Event(kLow, 0xFF),
      Out8Event(kData, 2), Out8Event(kHigh, 0x11), Out8Event(kLow, 0x00), Out8Event(kData, 3)}},
};

// Calls the profile's transport builder directly and not OpenConnection, so no chip-ID reads enter
// the traffic and no connection slot is used. The builder still makes the window check, and
// returns null when that fails.
EcBus* BuildIdx(uint16_t base = kBase) {
    ConnConfig config{};
    config.indexBase = base;
    return FindTransportBuilder(_CONN_IDX)(config);
}

// An open index I/O transport on a 4F85 board, its traffic recorded from after the window check.
template <class P>
class IndexWindowTest : public ectest::ProfileTest<P> {
  protected:
    void SetUp() override {
        // The base set-up comes first, since the builder looked up below depends on the profile in
        // use.
        ectest::ProfileTest<P>::SetUp();
        chip = board.AddIndexedEc(0x4F85);
        // The board must be installed before the transport is built, because the builder already
        // talks to the ports.
        board.Install();
        bus = BuildIdx();
        ASSERT_NE(bus, nullptr);
        // Drops the window check's own traffic, so that tests compare just their own transfers.
        trace.Clear();
    }

    bench::Board board;
    bench::EcChip* chip = nullptr;
    // Declared after the board it watches, as members are initialised in order of declaration.
    WindowTrace trace{board};
    EcBus* bus = nullptr;
};

using BlockTransfer = IndexWindowTest<ProfileValue>;
using BlockWrite = IndexWindowTest<BlockWriteProfile>;

TEST_P(BlockTransfer, ReadSelectsTheHighByteOncePerPage) {
    chip->Poke(0x10FE, 0xA1);
    chip->Poke(0x10FF, 0xA2);
    chip->Poke(0x1100, 0xA3);
    uint8_t buf[3] = {};
    EXPECT_EQ(bus->ReadRegs(bus->ctx, 0x10FE, buf, 3), 1);
    // The high byte goes out at the start and again when the address passes from 0x10FF to 0x1100;
    // in between only the low byte is sent. Three bytes thus cost two operations each plus two
    // high-byte writes, eight in all.
    std::vector<PortEvent> expected{Out8Event(kHigh, 0x10), Out8Event(kLow, 0xFE),
                                    In8Event(kData, 0xA1),  Out8Event(kLow, 0xFF),
                                    In8Event(kData, 0xA2),  Out8Event(kHigh, 0x11),
                                    Out8Event(kLow, 0x00),  In8Event(kData, 0xA3)};
    EXPECT_EQ(trace.Ports(), expected);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
}

TEST_P(BlockTransfer, LengthZeroOnlySelectsTheHighByte) {
    uint8_t buf[1] = {0x5A};
    // The high byte is selected before the byte loop is entered, so an empty read still costs one
    // port write. It reports success and leaves the buffer alone.
    EXPECT_EQ(bus->ReadRegs(bus->ctx, 0x1234, buf, 0), 1);
    EXPECT_EQ(trace.Ports(), (std::vector<PortEvent>{Out8Event(kHigh, 0x12)}));
    EXPECT_EQ(buf[0], 0x5A);
}

TEST_P(BlockTransfer, OnlyTheLow16AddressBitsReachTheWindow) {
    chip->Poke(0x0080, 0x42);
    uint8_t buf[1] = {};
    // 0x20080 is cut to 0x0080 and not refused, unlike on the fake chip, where addresses past
    // 0xFFFF read as 0xFF.
    bus->ReadRegs(bus->ctx, 0x20080, buf, 1);
    EXPECT_EQ(trace.Registers(), "R 0080 42\n");
    EXPECT_EQ(buf[0], 0x42);
}

TEST_P(BlockWrite, CrossingAPage) {
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(bus->WriteRegs(bus->ctx, 0x10FE, data, 3), 1);
    EXPECT_EQ(trace.Ports(), GetParam().blockWrite);
    // The first and last bytes lie on different pages, so a missed change of the high byte would
    // leave 0x1100 without its 3.
    EXPECT_EQ(chip->Peek(0x10FE), 1);
    EXPECT_EQ(chip->Peek(0x1100), 3);
}

INSTANTIATE_TEST_SUITE_P(Profiles, BlockTransfer, testing::ValuesIn(ectest::kBothProfiles),
                         ectest::ProfileName());
INSTANTIATE_TEST_SUITE_P(Profiles, BlockWrite, testing::ValuesIn(kBlockWriteProfiles),
                         ectest::ProfileName());

using WindowCheck = ectest::ProfileTest<ProfileValue>;

// Describes what stands behind the window and the exact register traffic the check should cause
// there.
struct CheckCase {
    const char* name;
    enum { Chip, PlainMemory, Nothing } behind;
    int ff00;  // poked into 0xFF00 when not negative
    const char* traffic;
    bool valid;
};

TEST_P(WindowCheck, ReadOnlyRegisterProvesTheWindow) {
    // The check writes a register's complement and reads it back; a register that keeps its value
    // proves the chip. 0xA1 is probed with 0x5E and still reads 0xA1, so one register is enough. A
    // register reading 0xFF is not probed at 0xFF00, and plain memory takes the complement (0x20
    // becomes 0xDF), so in both cases 0xFF19 is tried next. If that also fails, the base is
    // refused.
    const CheckCase cases[] = {
        {"read-only 0xFF00", CheckCase::Chip, -1, "R FF00 A1\nW FF00 5E\nR FF00 A1\n", true},
        {"0xFF00 reads 0xFF, 0xFF19 holds", CheckCase::Chip, 0xFF,
         "R FF00 FF\nR FF19 03\nW FF19 FC\nR FF19 03\n", true},
        {"plain memory", CheckCase::PlainMemory, 0x20,
         "R FF00 20\nW FF00 DF\nR FF00 DF\nR FF19 00\nW FF19 FF\nR FF19 FF\n", false},
        {"nothing answers", CheckCase::Nothing, -1, "R FF00 FF\nR FF19 FF\n", false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEcAccessState(*Access());
        bench::Board board;
        bench::EcChip* chip = nullptr;
        if (c.behind == CheckCase::Chip) chip = board.AddIndexedEc(0x4F85);
        if (c.behind == CheckCase::PlainMemory) chip = board.AddPlainWindow();
        if (chip && c.ff00 >= 0) chip->Poke(0xFF00, static_cast<uint8_t>(c.ff00));
        board.Install();
        // Set up before the transport is built, because here the check's traffic is the subject.
        WindowTrace trace(board);
        bench::OutputCapture out;
        EcBus* bus = BuildIdx();
        EXPECT_EQ(bus != nullptr, c.valid);
        EXPECT_EQ(trace.Registers(), c.traffic);
        EXPECT_EQ(out.Text(), c.valid ? "" : "Bad index I/O base for EC.\n");
        if (bus) bus->close(bus->ctx);
    }
}

// The complement the check wrote stays in plain memory, and the open fails whole.
TEST_P(WindowCheck, PlainMemoryOpenFailsAndKeepsTheComplement) {
    bench::Board board;
    bench::EcChip* plain = board.AddPlainWindow();
    // Neither value is 0xFF, so both registers get probed: 0x20 turns into 0xDF and 0x03 into
    // 0xFC.
    plain->Poke(0xFF00, 0x20);
    plain->Poke(0xFF19, 0x03);
    board.Install();
    bench::OutputCapture out;
    ConnConfig config{};
    config.indexBase = kBase;
    EXPECT_EQ(OpenConnection(_CONN_IDX, config), nullptr);
    EXPECT_EQ(out.Text(), "Bad index I/O base for EC.\n");
    EXPECT_EQ(plain->Peek(0xFF00), 0xDF);
    EXPECT_EQ(plain->Peek(0xFF19), 0xFC);
}

// A window at 0xFFFD or above would reach ports 0 and 1 through its upper ports.
TEST_P(WindowCheck, BasesWhoseWindowWouldWrapAreRefusedWithoutPortTraffic) {
    // With base 0xFFFD the data port would be 0x10000, which wraps to port 0; with 0xFFFE it would
    // be port 1. Base 0 does not wrap but is refused with the same message.
    for (uint16_t base : {uint16_t{0}, uint16_t{0xFFFD}, uint16_t{0xFFFE}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(base);
        ResetEcAccessState(*Access());
        bench::Board board;
        board.Install();
        // The trace watches the base under test and not the default one, so an empty list means
        // that the refusal came before any access to that window.
        WindowTrace trace(board, base);
        bench::OutputCapture out;
        EXPECT_EQ(BuildIdx(base), nullptr);
        EXPECT_EQ(out.Text(), "Invalid index I/O base.\n");
        EXPECT_TRUE(trace.Ports().empty());
    }
    // The limit itself is still usable, so the range check must include its last value.
    EXPECT_TRUE(IndexBaseFits(kIndexBaseLast));
}

INSTANTIATE_TEST_SUITE_P(Profiles, WindowCheck, testing::ValuesIn(ectest::kBothProfiles),
                         ectest::ProfileName());

}  // namespace
