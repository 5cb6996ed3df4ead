// The port bus hands a byte access straight to its device while nothing watches the bus; a trace,
// a budget, an interrupt, a silenced device or a planted fault sends it the long way. Both ways
// must count, time and answer alike, and every watch must take hold at the very next operation.
#include "bench/models/port_bus.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "bench/harness/board.h"
#include "platform/platform.h"
#include "tests/bench/window_access.h"

namespace bench {
namespace {

using testing::WindowRead;
using testing::WindowWrite;

constexpr uint16_t kBase = IndexWindow::kDefaultBase;
constexpr uint16_t kNobody = 0x80;  // no device claims it

struct Fixture {
    Board board;
    EcChip* ec = board.AddIndexedEc(0x4F85);
    PortBus& bus = board.Bus();
};

// What a run of traffic leaves behind.
struct Outcome {
    uint8_t readBack = 0;
    uint8_t unclaimed = 0;
    uint8_t chipHolds = 0;
    uint64_t portReads = 0;
    uint64_t portWrites = 0;
    uint64_t us = 0;
    std::array<uint64_t, kOpClassCount> planCounts{};
    uint64_t chipReads = 0;
    uint64_t chipWrites = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome Traffic(bool watched) {
    Fixture f;
    if (watched) f.bus.SetTrace([](const PortEvent&) {});
    Outcome o;
    WindowWrite(f.bus, kBase, 0x1000, 0xA5);
    o.readBack = WindowRead(f.bus, kBase, 0x1000);
    o.unclaimed = f.bus.In8(kNobody);
    f.bus.Out8(kNobody, 0x12);
    o.chipHolds = f.ec->Peek(0x1000);
    o.portReads = f.bus.Counters().reads;
    o.portWrites = f.bus.Counters().writes;
    o.us = f.board.Clock().NowUs();
    o.planCounts = f.board.Faults().Counts().n;
    o.chipReads = f.ec->Counters().reads;
    o.chipWrites = f.ec->Counters().writes;
    return o;
}

TEST(PortBusTest, PlainAndWatchedBusesCountTimeAndAnswerAlike) {
    const Outcome plain = Traffic(false);
    EXPECT_EQ(plain, Traffic(true));
    EXPECT_EQ(plain.readBack, 0xA5);
    EXPECT_EQ(plain.unclaimed, 0xFF);
    EXPECT_EQ(plain.portReads, 2u);
    EXPECT_EQ(plain.portWrites, 6u);
    EXPECT_EQ(plain.us, 8 * PortBus::kDefaultCycleUs);
    EXPECT_EQ(plain.planCounts[static_cast<size_t>(OpClass::PortRead)], 2u);
    EXPECT_EQ(plain.planCounts[static_cast<size_t>(OpClass::PortWrite)], 6u);
    EXPECT_EQ(plain.planCounts[static_cast<size_t>(OpClass::EcRead)], 1u);
    EXPECT_EQ(plain.planCounts[static_cast<size_t>(OpClass::EcWrite)], 1u);
}

// Each watch is set on a bus that has been plain so far, shows at the next window read, and is
// gone at the read after it is taken away.
struct WatchCase {
    const char* name;
    std::function<void(Fixture&)> set;
    std::function<void(Fixture&)> unset;
    // Reads the chip ID's high byte through the window; true when the watch acted on the read.
    std::function<bool(Fixture&)> acted;
};

bool ReadIsLost(Fixture& f) {
    return WindowRead(f.bus, kBase, 0xFF1E) != 0x4F;
}

TEST(PortBusTest, EveryWatchTakesHoldAtTheNextOperationAndLetsGo) {
    int traced = 0;
    const WatchCase cases[] = {
        {"trace", [&](Fixture& f) { f.bus.SetTrace([&](const PortEvent&) { ++traced; }); },
         [](Fixture& f) { f.bus.SetTrace({}); },
         [&](Fixture& f) {
             traced = 0;
             return !ReadIsLost(f) && traced == 3;
         }},
        {"budget", [](Fixture& f) { f.bus.SetOperationBudget(1); },
         [](Fixture& f) { f.bus.SetOperationBudget(0); }, ReadIsLost},
        {"silenced window", [](Fixture& f) { f.bus.Silence(f.board.Find<IndexWindow>()); },
         [](Fixture& f) { f.bus.Silence(f.board.Find<IndexWindow>(), false); }, ReadIsLost},
        {"planted fault",
         [](Fixture& f) { f.board.Faults().Add({OpClass::PortRead, 1, FaultAction::Drop}); },
         [](Fixture& f) { f.board.Faults().Clear(); }, ReadIsLost},
        {"interrupt", [](Fixture& f) { f.bus.InterruptAt(3); },
         [](Fixture& f) { f.bus.InterruptAt(0); },
         [](Fixture& f) {
             plat::ResetInterrupts();
             plat::HoldInterrupts();
             const bool lost = ReadIsLost(f);
             const bool interrupted = plat::InterruptPending();
             plat::ResetInterrupts();
             return !lost && interrupted;
         }},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        EXPECT_FALSE(c.acted(f));
        c.set(f);
        EXPECT_TRUE(c.acted(f));
        c.unset(f);
        EXPECT_FALSE(c.acted(f));
    }
}

// The first device attached at a port answers it; a range that runs past the last port ends
// there instead of wrapping round to port 0.
TEST(PortBusTest, FirstClaimHoldsAndNoClaimWrapsPastTheLastPort) {
    struct Latch : PortDevice {
        explicit Latch(uint8_t value) : id(value) {}
        uint8_t In8(uint16_t) override { return id; }
        void Out8(uint16_t, uint8_t) override {}
        uint8_t id;
    };
    plat::VirtualClock clock;
    PortBus bus(clock);
    Latch first(1), second(2);
    bus.Attach(0xFFF0, 0x20, &first);
    bus.Attach(0xFFE0, 0x20, &second);
    EXPECT_EQ(bus.In8(0xFFEF), 2);
    EXPECT_EQ(bus.In8(0xFFF0), 1);
    EXPECT_EQ(bus.In8(0xFFFF), 1);
    EXPECT_EQ(bus.In8(0x0000), 0xFF);
    EXPECT_TRUE(bus.IsFree(0x0000, 0x10));
    EXPECT_FALSE(bus.IsFree(0xFFDF, 2));
}

}  // namespace
}  // namespace bench
