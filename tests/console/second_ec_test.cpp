// kavrin reaching a second EC through the first EC's SMBus (the tunnels of kinds 2, 1 and 4) and a
// Vux target through the BMC bridge, end to end on bench boards: the saved pages equal a save of
// the same EC over its own connection, and the first EC is left exactly as found after the close,
// after a failed open and after an interrupt; then the short flows under SMBus, port and PD
// faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/harness/bmc_bridge_board.h"
#include "bench/harness/board.h"
#include "bench/harness/board_catalog.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/program_run.h"
#include "bench/models/index_window.h"
#include "console/kavrin_access.h"
#include "console/kavrin_main.h"
#include "tests/console/kavrin_runs.h"
#include "tests/console/saved_pages.h"
#include "tests/console/waited_script.h"
#include "tests/support/temp_path.h"

namespace {

using console_test::Args;
using console_test::Kavrin;
using console_test::RanWhole;
using console_test::Save;
using console_test::ReadWholeFile;

std::string TempPath(const std::string& name) {
    return test::TempPath("second_ec", name);
}

std::unique_ptr<bench::Board> BoardNamed(const std::string& name) {
    auto board = std::make_unique<bench::Board>();
    std::string error;
    EXPECT_TRUE(bench::AddBoardPart(*board, name, error)) << name << ": " << error;
    return board;
}

// The second EC gets a window of its own at 0x2E, as if it were the board's first: its pages
// saved over it are what a tunnel save must give.
constexpr uint16_t kOwnWindow = 0x2E;

std::string SavedOverOwnWindow(bench::Board& board, bench::EcChip& ec2) {
    board.Add(std::make_unique<bench::IndexWindow>(ec2, kOwnWindow, &board.Bus()), kOwnWindow, 4);
    const std::string path = TempPath("own.txt");
    bench::RunResult run = Save(board, {"/idx", "2e"}, path);
    EXPECT_EQ(run.status, 0) << run.output;
    return ReadWholeFile(path);
}

// The first EC's memory (its registers and SRAM) byte for byte.
using Snapshot = std::vector<uint8_t>;

Snapshot Take(const bench::EcChip& ec) {
    return {ec.Memory().begin(), ec.Memory().end()};
}

// A span of the first EC's memory a tunnel works in: the mailbox its firmware serves, or the
// host controller's transaction registers (protocol, status, address, command, data, count), and
// on the SMB design its B+6, to which the set-up and the close write 0x28 without saving it.
struct WorkArea {
    uint16_t first, last;
};
using WorkAreas = std::vector<WorkArea>;

bool InWorkArea(const WorkAreas& areas, size_t addr) {
    for (const WorkArea& a : areas) {
        if (addr >= a.first && addr <= a.last) return true;
    }
    return false;
}

// The addresses outside the work areas whose bytes differ, as " ADDR was->now" text (empty when
// none).
std::string Differences(const Snapshot& before, const Snapshot& after, const WorkAreas& work) {
    std::string text;
    int listed = 0;
    for (size_t a = 0; a < before.size() && listed < 16; ++a) {
        if (before[a] == after[a] || InWorkArea(work, a)) continue;
        char line[32];
        std::snprintf(line, sizeof line, " %04zX %02X->%02X", a, before[a], after[a]);
        text += line;
        ++listed;
    }
    return text;
}

// One tunnel on one board design: the board's name and the option that opens the tunnel to its
// second EC (at bus 0, C0).
struct Tunnel {
    const char* name;
    const char* board;
    Args connection;
    WorkAreas work;
};

// With the mailboxes their start registers (EXTCMD 0xFF10 and its argument 0xFF13; 0xF32B), which
// the firmware clears when it takes a request: a run that gave up on a request leaves it to it.
const WorkAreas kMailbox2{{0xF900, 0xF924}, {0xFF10, 0xFF10}, {0xFF13, 0xFF13}};
const WorkAreas kMailbox4{{0xF460, 0xF484}, {0xF32B, 0xF32B}};
const WorkAreas kSmbBus0{{0xFF96, 0xFF96}, {0xFF98, 0xFFA3}, {0xFFBC, 0xFFBC}};
const WorkAreas kFsmbBus0{{0x1618, 0x163C}};

const Tunnel kTunnels[] = {
    {"kind 2", "4f85+ec2=5d10@0", {"/idx", "ff2c", "/ecsmb", "0", "c0"}, kMailbox2},
    {"kind 1, SMB design", "5d10+ec2=4f85@0", {"/idx", "ff2c", "/ecsmb1", "0", "c0"}, kSmbBus0},
    {"kind 1, FSMB design", "4f85+ec2=4f85@0", {"/idx", "ff2c", "/ecsmb1", "0", "c0"}, kFsmbBus0},
    {"kind 4", "4f85+ec2=5d10@0", {"/idx", "ff2c", "/ecsmb4", "0", "c0"}, kMailbox4},
};

TEST(SecondEc, TunnelSaveEqualsTheSecondEcsOwnSaveAndLeavesTheFirstAsFound) {
    for (const Tunnel& t : kTunnels) {
        SCOPED_TRACE(t.name);
        auto board = BoardNamed(t.board);
        const Snapshot before = Take(board->Ec(0));
        const std::string path = TempPath("tunnel.txt");
        bench::RunResult run = Save(*board, t.connection, path);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Differences(before, Take(board->Ec(0)), t.work), "");
        EXPECT_EQ(ReadWholeFile(path), SavedOverOwnWindow(*board, board->Ec(1)));
        EXPECT_TRUE(board->Problems().empty());
    }
}


// No device answers at C8: each tunnel's open fails with a message and a failing status, and the
// first EC keeps every byte.
TEST(SecondEc, FailedOpenLeavesTheFirstAsFound) {
    for (const Tunnel& t : kTunnels) {
        SCOPED_TRACE(t.name);
        auto board = BoardNamed(t.board);
        const Snapshot before = Take(board->Ec(0));
        Args connection = t.connection;
        connection.back() = "c8";
        bench::RunResult run = Save(*board, connection, TempPath("absent.txt"));
        EXPECT_NE(run.status, 0);
        EXPECT_FALSE(run.output.empty());
        EXPECT_FALSE(std::filesystem::exists(TempPath("absent.txt")));
        EXPECT_EQ(Differences(before, Take(board->Ec(0)), t.work), "");
    }
}

// An interrupt in the middle of a kind-1 save, while the first EC's controller and pins are set
// up for the tunnel: the run ends interrupted only after the close put them back.
TEST(SecondEc, InterruptDuringAKindOneSaveWaitsForTheClose) {
    for (const Tunnel& t : kTunnels) {
        if (t.connection[2] != "/ecsmb1") continue;
        SCOPED_TRACE(t.name);
        auto clean = BoardNamed(t.board);
        ASSERT_EQ(Save(*clean, t.connection, TempPath("clean.txt")).status, 0);
        const uint64_t ops = clean->Bus().Counters().Total();
        for (uint64_t nth : {ops / 3, ops / 2}) {
            auto board = BoardNamed(t.board);
            const Snapshot before = Take(board->Ec(0));
            bench::InterruptAtPortOp(*board, nth);
            bench::RunResult run = Save(*board, t.connection, TempPath("interrupted.txt"));
            EXPECT_TRUE(run.interrupted) << nth;
            EXPECT_EQ(run.status, bench::kInterruptedStatus);
            EXPECT_EQ(Differences(before, Take(board->Ec(0)), t.work), "") << nth;
        }
    }
}


// The Vux debug interface as the inner connection: the tunnel goes through the first EC's
// registers as the interface reaches them.
TEST(SecondEc, TunnelOverTheDebugInterface) {
    const std::string board = "4f85+vuxspi+ec2=5d10@0";
    auto alone = BoardNamed(board);
    ASSERT_EQ(Save(*alone, {"/vuxspi"}, TempPath("vux_alone.txt")).status, 0);
    auto tunnelled = BoardNamed(board);
    const std::string path = TempPath("over_vux.txt");
    bench::RunResult run = Save(*tunnelled, {"/vuxspi", "/ecsmb", "0", "c0"}, path);
    EXPECT_EQ(run.status, 0) << run.output;
    // The first EC as a save over the interface alone leaves it.
    EXPECT_EQ(Differences(Take(alone->Ec(0)), Take(tunnelled->Ec(0)), kMailbox2), "");
    EXPECT_EQ(ReadWholeFile(path), SavedOverOwnWindow(*tunnelled, tunnelled->Ec(1)));
}

// Through the bridge, on SOP' and on SOP'', the file equals a save of the same target over
// /vuxspi.
#ifdef SECOND_EC_LONG
TEST(BmcBridge, SaveEqualsTheTargetsSaveOverSpi) {
    auto direct = BoardNamed("4f85+vuxspi");
    const std::string directPath = TempPath("direct.txt");
    ASSERT_EQ(Save(*direct, {"/vuxspi"}, directPath).status, 0);
    const std::string expected = ReadWholeFile(directPath);
    for (Args connection : {Args{"/vuxi2c", "c8", "/bmc"}, Args{"/vuxi2c", "c8", "/bmc", "sop2"}}) {
        SCOPED_TRACE(connection.back());
        auto board = BoardNamed("4f85+bmc@c8");
        const std::string path = TempPath("bridge.txt");
        bench::RunResult run = Save(*board, connection, path);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ReadWholeFile(path), expected);
        EXPECT_TRUE(board->Problems().empty());
    }
}
#endif


// ---- Sweeps -------------------------------------------------------------------------------------

// The sweeps' script runs on the far EC.
std::string ScriptPath(const std::string& name) {
    const std::string path = TempPath(name);
    console_test::WriteWaitedScript(path);
    return path;
}

// Operations a faulted run may make beyond ten times the clean run's before it counts as hung:
// room for its retries and short waits (a flow that waits out whole time-outs sets its own).
constexpr uint64_t kWaitMargin = 60000;

bench::SweepConfig Sampled(std::vector<bench::OpClass> classes, uint64_t maxSteps) {
    bench::SweepConfig config;
    config.classes = std::move(classes);
    config.actions = {bench::FaultAction::Drop, bench::FaultAction::Corrupt,
                      bench::FaultAction::StopAnswering};
    config.maxSteps = maxSteps;
    config.budgetMargin = kWaitMargin;
    return config;
}

#ifdef SECOND_EC_LONG
constexpr uint64_t kSmbusSteps = 0;  // every transaction
#else
constexpr uint64_t kSmbusSteps = 12;
#endif
constexpr uint64_t kPortSteps = 12;

bench::SweepFlow TunnelScriptFlow(const Tunnel& t, const std::string& script) {
    bench::SweepFlow flow;
    flow.makeBoard = [&t] { return BoardNamed(t.board); };
    flow.run = [&t, script](bench::Board& board) {
        Args args = t.connection;
        args.insert(args.end(), {"/sh", script});
        return Kavrin(board, args);
    };
    auto restored = bench::Invariant{
        "the first EC left as found",
        [&t](bench::Board& board, const bench::RunResult&, const std::optional<bench::Fault>&,
             std::string& why) {
            why = Differences(Take(BoardNamed(t.board)->Ec(0)), Take(board.Ec(0)), t.work);
            return why.empty();
        }};
    flow.invariants = {bench::NoHang(),
                       bench::SuccessOnlyIf("the script ran whole",
                                            [](bench::Board& board, const bench::RunResult& r) {
                                                return RanWhole(board.Ec(1), r);
                                            }),
                       bench::FailureSaysWhyInALineOfItsOwn("done"), restored};
    // A window acknowledges no write: what a fault does to the accesses of the close (a restore
    // written to the wrong place or lost, a read-modify-write of a value garbled on its way in)
    // no tool can see without reading back what it wrote.
    auto oneByteOff = [&t](bench::Board& board, const bench::RunResult&, const bench::Fault& fault,
                           std::string& what) {
        if (fault.op != bench::OpClass::PortRead && fault.op != bench::OpClass::PortWrite)
            return false;
        what = Differences(Take(BoardNamed(t.board)->Ec(0)), Take(board.Ec(0)), t.work);
        return std::count(what.begin(), what.end(), '>') == 1;
    };
    flow.excuses = {{"the window went dead: nothing could put the first EC back",
                     {"the first EC left as found"},
                     [](bench::Board&, const bench::RunResult&, const bench::Fault& fault,
                        std::string&) {
                         return fault.action == bench::FaultAction::StopAnswering &&
                                fault.op != bench::OpClass::Smbus;
                     }},
                    {"one byte of the first EC off by an unacknowledged port access",
                     {"the first EC left as found"},
                     oneByteOff}};
    return flow;
}

TEST(SecondEcSweep, SmbusFaultsOverEveryTunnel) {
    const std::string script = ScriptPath("script.txt");
    for (const Tunnel& t : kTunnels) {
        SCOPED_TRACE(t.name);
        bench::SweepReport report = bench::RunFaultSweep(
            TunnelScriptFlow(t, script), Sampled({bench::OpClass::Smbus}, kSmbusSteps));
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
        EXPECT_GT(report.runs, 0u);
    }
}

TEST(SecondEcSweep, PortFaultsOverEveryTunnel) {
    const std::string script = ScriptPath("script.txt");
    for (const Tunnel& t : kTunnels) {
        SCOPED_TRACE(t.name);
        bench::SweepReport report = bench::RunFaultSweep(
            TunnelScriptFlow(t, script),
            Sampled({bench::OpClass::PortRead, bench::OpClass::PortWrite}, kPortSteps));
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
    }
}

#ifdef SECOND_EC_LONG
// A port write garbled or lost at the wrong step leaves a mailbox transaction unstarted, and the
// tool waits out its 3 to 4 s for the done bit: over index I/O about 1.3 million polls, 4 million
// port operations. A run may wait out three of those before it counts as hung.
constexpr uint64_t kTimedOutWaitsMargin = 3 * 4500000;

TEST(SecondEcSweep, DeepPortFaultsOverEveryTunnel) {
    const std::string script = ScriptPath("script.txt");
    for (const Tunnel& t : kTunnels) {
        SCOPED_TRACE(t.name);
        bench::SweepConfig config =
            Sampled({bench::OpClass::PortRead, bench::OpClass::PortWrite}, 400);
        config.budgetMargin = kTimedOutWaitsMargin;
        bench::SweepReport report = bench::RunFaultSweep(TunnelScriptFlow(t, script), config);
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
    }
}
#endif

// ---- The bridge under PD faults -----------------------------------------------------------------

#ifdef SECOND_EC_LONG
constexpr uint64_t kPdSteps = 0;  // every command message
#else
constexpr uint64_t kPdSteps = 4;
#endif

bench::SweepFlow BridgeScriptFlow(Args connection, const std::string& script) {
    bench::SweepFlow flow;
    flow.makeBoard = [] { return BoardNamed("4f85+bmc@c8"); };
    flow.run = [connection, script](bench::Board& board) {
        Args args = connection;
        args.insert(args.end(), {"/sh", script});
        return Kavrin(board, args);
    };
    flow.invariants = {bench::NoHang(),
                       bench::SuccessOnlyIf("the script ran whole",
                                            [](bench::Board& board, const bench::RunResult& r) {
                                                return RanWhole(board.Ec(0), r);
                                            }),
                       bench::FailureSaysWhyInALineOfItsOwn("done")};
    return flow;
}

constexpr uint64_t kBusyLineUsbCalls = 2000000;

TEST(BmcBridgeSweep, PdFaultsOnBothSops) {
    const std::string script = ScriptPath("bridge_script.txt");
    const bench::PdFault faults[] = {
        {bench::PdFaultKind::LoseGoodCrc},   {bench::PdFaultKind::LoseAnswer},
        {bench::PdFaultKind::ExtraObject},   {bench::PdFaultKind::MissingObject},
        {bench::PdFaultKind::WrongOpcode},
        {bench::PdFaultKind::StatusBits, 1, 0x01},
        {bench::PdFaultKind::CcBusy},
    };
    bench::SweepConfig config;
    config.maxSteps = kPdSteps;
    config.budgetMargin = kWaitMargin;
    for (Args connection : {Args{"/vuxi2c", "c8", "/bmc"}, Args{"/vuxi2c", "c8", "/bmc", "sop2"}}) {
        SCOPED_TRACE(connection.back());
        const bench::SweepFlow flow = BridgeScriptFlow(connection, script);
        for (const bench::PdFault& fault : faults) {
            SCOPED_TRACE(fault.Describe());
            // A CC line busy for ever makes each command left, the close's too, wait out its
            // time-out polling the bridge: far more USB calls than the clean run's.
            config.budgetMargin =
                fault.kind == bench::PdFaultKind::CcBusy ? kBusyLineUsbCalls : kWaitMargin;
            bench::SweepReport report =
                bench::RunPlantedSweep(flow, bench::PdFaultSweep(fault), config);
            EXPECT_TRUE(report.failures.empty()) << report.Summary();
            EXPECT_GT(report.runs, 0u);
        }
    }
}

// USB bytes to and from the FTDI adapter that reaches the bridge, lost or garbled.
#ifdef SECOND_EC_LONG
constexpr uint64_t kUsbSteps = 200;
#else
constexpr uint64_t kUsbSteps = 4;
#endif

TEST(BmcBridgeSweep, UsbFaultsOnTheBridgesAdapter) {
    const std::string script = ScriptPath("bridge_script.txt");
    bench::SweepConfig config =
        Sampled({bench::OpClass::UsbOut, bench::OpClass::UsbIn}, kUsbSteps);
    bench::SweepReport report =
        bench::RunFaultSweep(BridgeScriptFlow({"/vuxi2c", "c8", "/bmc"}, script), config);
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GT(report.runs, 0u);
}

// A GoodCRC of another MessageID fails the command: the run must say so, whatever command it
// was (seen silent at the script's last write before the carrier named it).
TEST(BmcBridgeSweep, GoodCrcOfAnotherMessageIdSaysWhy) {
    const std::string script = ScriptPath("bridge_script.txt");
    bench::SweepConfig config;
    config.maxSteps = kPdSteps;
    config.budgetMargin = kWaitMargin;
    bench::SweepReport report = bench::RunPlantedSweep(
        BridgeScriptFlow({"/vuxi2c", "c8", "/bmc"}, script),
        bench::PdFaultSweep({bench::PdFaultKind::WrongGoodCrcId}), config);
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
}

}  // namespace
