#include "bench/harness/fault_sweep.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace bench {
namespace {

constexpr uint16_t kBase = IndexWindow::kDefaultBase;
constexpr uint16_t kTarget = 0x1234;
constexpr uint8_t kValue = 0x5A;

// A tiny "tool" on the platform's ports: writes kValue to kTarget through the window and, if
// `verify`, reads it back and fails when it differs. Without the check it claims success
// whatever happened, which is what the sweep has to catch.
int StoreByte(bool verify) {
    plat::Out8(kBase + 1, kTarget >> 8);
    plat::Out8(kBase + 2, kTarget & 0xFF);
    plat::Out8(kBase + 3, kValue);
    if (!verify) return 0;
    // Both address bytes again: a check through a wrongly latched address would read back its
    // own mistake.
    plat::Out8(kBase + 1, kTarget >> 8);
    plat::Out8(kBase + 2, kTarget & 0xFF);
    if (plat::In8(kBase + 3) == kValue) return 0;
    plat::Printf("verify failed\n");
    return 1;
}

// Polls for the chip ID with a generous time-out: on a dead bus it keeps going until the
// time-out, which the operation budget must catch.
int WaitForChip() {
    uint32_t start = plat::Seconds();
    while (plat::Seconds() - start < 3600) {
        plat::Out8(kBase + 1, 0xFF);
        plat::Out8(kBase + 2, 0x1E);
        if (plat::In8(kBase + 3) == 0x4F) return 0;
    }
    return 1;
}

// Waits for the chip ID without any time-out: on a dead bus only the bus can end it.
int WaitForChipForever() {
    plat::Out8(kBase + 1, 0xFF);
    plat::Out8(kBase + 2, 0x1E);
    while (plat::In8(kBase + 3) != 0x4F) {
    }
    return 0;
}

SweepFlow FlowOf(int (*tool)()) {
    SweepFlow flow;
    flow.makeBoard = [] {
        auto board = std::make_unique<Board>();
        board->AddIndexedEc(0x4F85);
        return board;
    };
    flow.run = [tool](Board& board) {
        return RunProgram(board, [tool](int, char**) { return tool(); }, {"tool"});
    };
    flow.invariants = {NoHang(),
                       SuccessOnlyIf("the byte is stored", [](Board& b, const RunResult&) {
                           return b.Ec().Peek(kTarget) == kValue;
                       })};
    return flow;
}

TEST(FaultSweepTest, CheckedStoreKeepsItsPromiseUnderEveryFault) {
    SweepConfig config;
    config.classes = {OpClass::PortRead, OpClass::PortWrite, OpClass::EcRead, OpClass::EcWrite};
    config.actions = {FaultAction::Corrupt, FaultAction::Drop, FaultAction::StopAnswering};
    SweepReport report = RunFaultSweep(FlowOf([] { return StoreByte(true); }), config);
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_EQ(report.steps, (std::vector<uint64_t>{1, 5, 1, 1}));
    EXPECT_EQ(report.runs, 8u * 3);
}

TEST(FaultSweepTest, UncheckedStoreIsCaughtAtEveryStepThatLosesTheByte) {
    SweepConfig config;
    config.classes = {OpClass::PortWrite};
    SweepReport report = RunFaultSweep(FlowOf([] { return StoreByte(false); }), config);
    ASSERT_EQ(report.failures.size(), 3u) << report.Summary();
    for (uint64_t step = 1; step <= 3; ++step) {
        ASSERT_TRUE(report.failures[step - 1].fault.has_value());
        EXPECT_EQ(report.failures[step - 1].fault->nth, step);
        EXPECT_EQ(report.failures[step - 1].invariant, "status 0 only if the byte is stored");
    }
}

TEST(FaultSweepTest, PollingOnADeadBusIsReportedAsAHang) {
    SweepConfig config;
    config.classes = {OpClass::PortRead};
    config.actions = {FaultAction::StopAnswering};
    SweepFlow flow = FlowOf(WaitForChip);
    flow.invariants = {NoHang()};
    SweepReport report = RunFaultSweep(flow, config);
    ASSERT_EQ(report.failures.size(), 1u) << report.Summary();
    EXPECT_EQ(report.failures[0].invariant, "no hang");
    EXPECT_EQ(report.failures[0].result.status, 1);
}

TEST(FaultSweepTest, EndlessLoopOnADeadBusIsAbortedAndReportedAsAHang) {
    SweepConfig config;
    config.classes = {OpClass::EcRead};
    config.actions = {FaultAction::StopAnswering};
    SweepFlow flow = FlowOf(WaitForChipForever);
    flow.invariants = {NoHang()};
    SweepReport report = RunFaultSweep(flow, config);
    ASSERT_EQ(report.failures.size(), 1u) << report.Summary();
    EXPECT_EQ(report.failures[0].result.status, kAbortedStatus);
}

TEST(FaultSweepTest, RangeLimitsTheSteps) {
    SweepConfig config;
    config.classes = {OpClass::PortWrite};
    config.first = kBase + 3;
    config.last = kBase + 3;
    SweepReport report = RunFaultSweep(FlowOf([] { return StoreByte(false); }), config);
    EXPECT_EQ(report.steps, std::vector<uint64_t>{1});
    ASSERT_EQ(report.failures.size(), 1u);
}

TEST(FaultSweepTest, AFailingCleanRunStopsTheSweep) {
    SweepFlow flow = FlowOf([] { return StoreByte(true); });
    flow.invariants.push_back({"never", [](Board&, const RunResult&, const std::optional<Fault>&,
                                           std::string&) { return false; }});
    SweepReport report = RunFaultSweep(flow, {});
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_FALSE(report.failures[0].fault.has_value());
    EXPECT_EQ(report.runs, 0u);
}

TEST(FaultSweepTest, SampledStepsSpreadEvenlyFromFirstToLast) {
    struct Case {
        uint64_t count, maxSteps;
        std::vector<uint64_t> steps;
    };
    const Case cases[] = {
        {0, 0, {}},
        {3, 0, {1, 2, 3}},
        {3, 5, {1, 2, 3}},
        {10, 1, {1}},
        {10, 2, {1, 10}},
        {10, 4, {1, 4, 7, 10}},
        {1000, 5, {1, 251, 501, 750, 1000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SweepSteps(c.count, c.maxSteps), c.steps) << c.count << " " << c.maxSteps;
    }
}

}  // namespace
}  // namespace bench
