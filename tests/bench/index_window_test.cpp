#include "bench/models/index_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "bench/harness/board.h"
#include "tests/bench/window_access.h"

namespace bench {
namespace {

// The host latches the high byte once and then moves bytes with one low-byte write each: the
// window must keep the high byte across data accesses, so a block crossing 0x10FF..0x1100 needs
// the high byte again.
TEST(IndexWindowTest, KeepsTheHighByteAcrossDataAccesses) {
    Board board;
    EcChip* ec = board.AddIndexedEc(0x4F85, 0x2E);
    for (uint16_t a = 0x10FE; a <= 0x1100; ++a)
        ec->Poke(a, static_cast<uint8_t>(a));
    PortBus& bus = board.Bus();
    bus.Out8(0x2F, 0x10);
    bus.Out8(0x30, 0xFE);
    EXPECT_EQ(bus.In8(0x31), 0xFE);
    bus.Out8(0x30, 0xFF);
    EXPECT_EQ(bus.In8(0x31), 0xFF);
    bus.Out8(0x30, 0x00);
    EXPECT_EQ(bus.In8(0x31), ec->Peek(0x1000));  // high byte still 0x10
    bus.Out8(0x2F, 0x11);
    EXPECT_EQ(bus.In8(0x31), 0x00);
    bus.Out8(0x31, 0xAB);
    EXPECT_EQ(ec->Peek(0x1100), 0xAB);
}

TEST(IndexWindowTest, OnlyTheThreePortsAboveTheBaseAreTheWindow) {
    Board board;
    EcChip* ec = board.AddIndexedEc(0x4F85);
    PortBus& bus = board.Bus();
    bus.Out8(0xFF2C, 0x12);  // port B: ignored
    bus.Out8(0xFF2D, 0xFF);
    bus.Out8(0xFF2E, 0x1E);
    EXPECT_EQ(bus.In8(0xFF2C), 0xFF);
    EXPECT_EQ(bus.In8(0xFF2D), 0xFF);  // the latched address reads back
    EXPECT_EQ(bus.In8(0xFF2E), 0x1E);
    EXPECT_EQ(bus.In8(0xFF30), 0xFF);  // nobody's port
    EXPECT_EQ(bus.In8(0xFF2F), 0x4F);
    EXPECT_EQ(ec->Counters().Total(), 1u);
}

// One LPC cycle per port operation: a byte read through the window costs three cycles.
TEST(IndexWindowTest, EveryPortCycleCostsBusTime) {
    Board board;
    board.AddIndexedEc(0x4F85);
    testing::WindowRead(board.Bus(), IndexWindow::kDefaultBase, 0xFF1E);
    EXPECT_EQ(board.Clock().NowUs(), 3 * PortBus::kDefaultCycleUs);
    board.Bus().SetCycleUs(5);
    board.Bus().In16(0xFF2E);  // a wide access is one cycle
    EXPECT_EQ(board.Clock().NowUs(), 3 * PortBus::kDefaultCycleUs + 5);
    EXPECT_EQ(board.Bus().Counters().reads, 2u);
    EXPECT_EQ(board.Bus().Counters().writes, 2u);
}

TEST(IndexWindowTest, WindowsCannotShareAPort) {
    Board board;
    EXPECT_NE(board.AddIndexedEc(0x4F85, 0x2E), nullptr);
    EXPECT_EQ(board.AddIndexedEc(0x7B52, 0x31), nullptr);
    EXPECT_EQ(board.AddIndexedEc(0x7B52, 0xFFFD), nullptr);  // would run past port 0xFFFF
    EXPECT_NE(board.AddIndexedEc(0x7B52, 0x32), nullptr);
    EXPECT_EQ(board.EcCount(), 2u);
}

}  // namespace
}  // namespace bench
