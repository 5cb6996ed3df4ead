#include "bench/harness/fault_plan.h"

#include <gtest/gtest.h>

#include "bench/harness/board.h"
#include "tests/bench/window_access.h"

namespace bench {
namespace {

using testing::WindowRead;
using testing::WindowWrite;

constexpr uint16_t kBase = IndexWindow::kDefaultBase;
constexpr uint16_t kData = kBase + 3;

struct Fixture {
    Board board;
    EcChip* ec = board.AddIndexedEc(0x4F85);
    EcChip* other = board.AddIndexedEc(0x5D10, 0x2E);
    PortBus& bus = board.Bus();
};

// Each action on each class, aimed at the second operation of its class: a read through the
// window is two port writes and a port read (one EC read); a write is three port writes (one EC
// write). The table gives what the host then reads from 0x1000 (which holds 0x5A before) and
// what the chip holds at 0x1000 afterwards.
struct ActionCase {
    const char* name;
    Fault fault;
    bool write;        // the flow writes 0xC3 to 0x1000, else reads it twice
    uint8_t hostSees;  // second read (read flows)
    uint8_t chipHolds;
};

TEST(FaultPlanTest, EachActionOnEachClass) {
    const ActionCase cases[] = {
        {"corrupt EC read", {OpClass::EcRead, 2, FaultAction::Corrupt, 0x81}, false, 0xDB, 0x5A},
        {"drop EC read", {OpClass::EcRead, 2, FaultAction::Drop}, false, 0xFF, 0x5A},
        {"corrupt port read",
         {OpClass::PortRead, 2, FaultAction::Corrupt, 0x0F},
         false,
         0x55,
         0x5A},
        {"drop port read", {OpClass::PortRead, 2, FaultAction::Drop}, false, 0xFF, 0x5A},
        {"corrupt EC write", {OpClass::EcWrite, 1, FaultAction::Corrupt, 0x01}, true, 0, 0xC2},
        {"drop EC write", {OpClass::EcWrite, 1, FaultAction::Drop}, true, 0, 0x5A},
        // The third port write is the data byte; the second the low address byte.
        {"drop data port write", {OpClass::PortWrite, 3, FaultAction::Drop}, true, 0, 0x5A},
        {"corrupt low address write",
         {OpClass::PortWrite, 2, FaultAction::Corrupt, 0x01},
         true,
         0,
         0x5A},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.ec->Poke(0x1000, 0x5A);
        f.board.Faults().Add(c.fault);
        if (c.write) {
            WindowWrite(f.bus, kBase, 0x1000, 0xC3);
        } else {
            EXPECT_EQ(WindowRead(f.bus, kBase, 0x1000), 0x5A);
            EXPECT_EQ(WindowRead(f.bus, kBase, 0x1000), c.hostSees);
        }
        EXPECT_EQ(f.ec->Peek(0x1000), c.chipHolds);
        EXPECT_EQ(f.board.Faults().Fired(), 1u);
    }
}

TEST(FaultPlanTest, CorruptedAddressWriteReachesTheNeighbour) {
    Fixture f;
    f.board.Faults().Add({OpClass::PortWrite, 2, FaultAction::Corrupt, 0x01});
    WindowWrite(f.bus, kBase, 0x1000, 0xC3);
    EXPECT_EQ(f.ec->Peek(0x1001), 0xC3);
}

// From the Nth operation on, the device that served it answers nothing; other devices on the
// bus go on answering.
TEST(FaultPlanTest, StopAnsweringSilencesOnlyThatDevice) {
    const Fault faults[] = {
        {OpClass::EcRead, 2, FaultAction::StopAnswering},
        {OpClass::PortRead, 2, FaultAction::StopAnswering, 0, kBase, kBase + 3},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.Describe());
        Fixture f;
        f.board.Faults().Add(fault);
        EXPECT_EQ(WindowRead(f.bus, kBase, 0xFF1E), 0x4F);
        EXPECT_EQ(WindowRead(f.bus, kBase, 0xFF1E), 0xFF);
        WindowWrite(f.bus, kBase, 0x1000, 0x11);
        EXPECT_EQ(f.ec->Peek(0x1000), 0x00);
        EXPECT_EQ(WindowRead(f.bus, 0x2E, 0xFF1E), 0x5D);
        EXPECT_TRUE(f.bus.IsSilenced(f.board.Find<IndexWindow>()));
    }
}

// N counts only the operations inside the fault's range: here the second read of the data port
// of the second window, although other reads come between.
TEST(FaultPlanTest, RangeRestrictsWhichOperationsCount) {
    Fixture f;
    f.board.Faults().Add({OpClass::PortRead, 2, FaultAction::Drop, 0, 0x2E, 0x31});
    EXPECT_EQ(WindowRead(f.bus, kBase, 0xFF1E), 0x4F);
    EXPECT_EQ(WindowRead(f.bus, 0x2E, 0xFF1E), 0x5D);
    EXPECT_EQ(WindowRead(f.bus, kBase, 0xFF1E), 0x4F);
    EXPECT_EQ(WindowRead(f.bus, 0x2E, 0xFF1E), 0xFF);
    EXPECT_EQ(WindowRead(f.bus, 0x2E, 0xFF1E), 0x5D);
}

TEST(FaultPlanTest, EcAddressRangeAndSeveralFaults) {
    Fixture f;
    f.board.Faults().Add({OpClass::EcRead, 1, FaultAction::Corrupt, 0xFF, 0xFF1F, 0xFF1F});
    f.board.Faults().Add({OpClass::EcWrite, 1, FaultAction::Drop});
    EXPECT_EQ(WindowRead(f.bus, kBase, 0xFF1E), 0x4F);
    EXPECT_EQ(WindowRead(f.bus, kBase, 0xFF1F), static_cast<uint8_t>(~0x85));
    EXPECT_EQ(WindowRead(f.bus, kBase, 0xFF1F), 0x85);
    WindowWrite(f.bus, kBase, 0x2000, 1);
    WindowWrite(f.bus, kBase, 0x2001, 2);
    EXPECT_EQ(f.ec->Peek(0x2000), 0);
    EXPECT_EQ(f.ec->Peek(0x2001), 2);
    EXPECT_EQ(f.board.Faults().Fired(), 2u);
}

TEST(FaultPlanTest, CountsEveryClass) {
    Fixture f;
    WindowRead(f.bus, kBase, 0x1000);
    WindowWrite(f.bus, kBase, 0x1000, 1);
    f.bus.In16(kData);
    const OpCounts& n = f.board.Faults().Counts();
    EXPECT_EQ(n[OpClass::PortRead], 2u);
    EXPECT_EQ(n[OpClass::PortWrite], 5u);
    EXPECT_EQ(n[OpClass::EcRead], 2u);  // the 16-bit read reached the data port once
    EXPECT_EQ(n[OpClass::EcWrite], 1u);
    EXPECT_EQ(n.Total(), f.bus.Counters().Total() + 3);
}

// Past its budget the bus answers nothing and time runs fast, so that a polling loop with a
// time-out ends instead of spinning for virtual hours one microsecond at a time.
TEST(FaultPlanTest, BudgetStopsTheBusAndFlagsIt) {
    Fixture f;
    f.bus.SetOperationBudget(3);
    EXPECT_EQ(WindowRead(f.bus, kBase, 0xFF1E), 0x4F);
    EXPECT_FALSE(f.bus.BudgetExceeded());
    EXPECT_EQ(WindowRead(f.bus, kBase, 0xFF1E), 0xFF);
    EXPECT_TRUE(f.bus.BudgetExceeded());
    EXPECT_GE(f.board.Clock().NowUs(), 3 * PortBus::kOverBudgetCostUs);
}

}  // namespace
}  // namespace bench
