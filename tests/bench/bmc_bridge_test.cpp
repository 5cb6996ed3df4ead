// The USB-PD debug bridge from the host's side of its BMC registers: a Vux command carried in a
// Vendor_Defined message to the target behind the CC line, its GoodCRC and its answer, on the
// line's time; SOP' and SOP''; the faults of the line and the target; the bridge's own firmware
// taking the events from a host that did not halt it; the bench-mode part and the trace.
#include "bench/models/bmc_bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/harness/bmc_bridge_board.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/program_run.h"
#include "debugif/ftdi_device.h"
#include "tests/bench/mpsse_host.h"

namespace bench {
namespace {

using testing::Bytes;

// The bridge's BMC block and the target behind its CC line, the registers written directly at
// a time the test moves on.
struct BmcRig {
    explicit BmcRig(bool sop2 = false) {
        bmc.Attach(bridge);
        W(0x0600, sop2 ? 0x05 : 0x03);
        W(0x0607, 0x01);
        for (auto [addr, value] : {std::pair{0x0612, 0x10},
                                   {0x0613, 0x4F},
                                   {0x0614, 0xFF},
                                   {0x0615, 0x00},
                                   {0x0616, 0x7F},
                                   {0x0617, 0x00}})
            W(static_cast<uint16_t>(addr), static_cast<uint8_t>(value));
    }
    void W(uint16_t addr, uint8_t value) { bridge.Write(addr, value); }
    uint8_t R(uint16_t addr) { return bridge.Read(addr); }
    Bytes Rx(size_t n) {
        Bytes got;
        for (size_t i = 0; i < n; ++i)
            got.push_back(R(static_cast<uint16_t>(0x0630 + i)));
        return got;
    }
    void Us(uint64_t us) { now += PinTimeOfUs(us); }
    // A command loaded and started as the host does it: header bits 15-8 for its data objects,
    // the opcode, the bytes after it, the events and latched status cleared, the start.
    void Send(const Bytes& cmd, bool sop2 = false, uint8_t messageId = 0) {
        const size_t d = cmd.size() - 1;
        W(0x0637, 0x00);
        W(0x0638, 0x00);
        W(0x0612, static_cast<uint8_t>(((d + 3) / 4 + 1) << 4 | messageId << 1));
        W(0x0617, cmd[0]);
        for (size_t i = 0; i < d; ++i)
            W(static_cast<uint16_t>(0x0618 + i), cmd[1 + i]);
        W(0x0602, 0xFF);
        W(0x0603, 0x4C);
        W(0x0610, sop2 ? 0x11 : 0x01);
    }
    // Polls every 100 us for at most `limitUs` until (register & mask) == value.
    bool WaitFor(uint16_t addr, uint8_t mask, uint8_t value, uint64_t limitUs = 5000) {
        for (uint64_t t = 0; t <= limitUs; t += 100, Us(100)) {
            if ((R(addr) & mask) == value) return true;
        }
        return false;
    }

    CcLine line;
    EcChip bridge{BmcBridge::kChipId, 0x02};
    std::unique_ptr<EcChip> target = EcChip::FromChipId(0x4F85);
    PinTime now = 0;
    bool firmware = false;
    BmcBlock bmc{line, [this] { return now; }, [this] { return firmware; }};
    VuxPdTarget pd{line, std::make_unique<VuxTarget>(*target, nullptr)};
};

const Bytes kRead1234 = {0x30, 0x00, 0x12, 0x34};

// Each command goes out in the data objects its bytes fill, is acknowledged with the target's
// GoodCRC (Cable Plug 1, MessageID 0) and, when it answers, answered in a Vendor_Defined message
// whose first object repeats the VDM header.
TEST(BmcBridge, ACommandIsSentAndAnswered) {
    struct Case {
        const char* what;
        Bytes cmd;
        Bytes answer;  // from 0x0630; empty: none comes
    };
    const Case cases[] = {
        {"read", kRead1234, {0x02, 0x0A, 0x21, 0x4F, 0xFF, 0x00, 0x7F, 0x30, 0x50, 0xA7}},
        {"read next", {0x33}, {0x02, 0x0A, 0x21, 0x4F, 0xFF, 0x00, 0x7F, 0x33, 0x50, 0x5B}},
        {"identification", {0x3E}, {0x02, 0x0A, 0x21, 0x4F, 0xFF, 0x00, 0x7F, 0x3E, 0x5A}},
        {"halt", {0xC8}, {0x02, 0x0A, 0x21, 0x4F, 0xFF, 0x00, 0x7F, 0xC8, 0x50}},
        {"write", {0x40, 0x00, 0x20, 0x00, 0x5A}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmcRig rig;
        rig.target->Poke(0x1234, 0xA7);
        rig.target->Poke(0x0001, 0x5B);  // 0x33 after the target's fresh current address 0
        rig.Send(c.cmd);
        ASSERT_TRUE(rig.WaitFor(0x0602, 0x12, 0x12));
        EXPECT_EQ(rig.R(0x0650), 0x01);
        EXPECT_EQ(rig.R(0x0651), 0x41);
        const bool answered = rig.WaitFor(0x0602, 0x01, 0x01);
        EXPECT_EQ(answered, !c.answer.empty());
        EXPECT_TRUE(rig.WaitFor(0x0603, 0xFF, 0x00));
        if (answered) {
            EXPECT_EQ(rig.Rx(c.answer.size()), c.answer);
        }
        const PdCounters& n = rig.line.Counters();
        EXPECT_EQ(n.messagesOut, 1u);
        EXPECT_EQ(n.goodCrcsIn, 1u);
        EXPECT_EQ(n.messagesIn, answered ? 1u : 0u);
        EXPECT_EQ(n.goodCrcsOut, n.messagesIn);
        EXPECT_TRUE(rig.pd.Problems().empty()) << rig.pd.Problems()[0];
    }
    BmcRig rig;
    rig.Send({0x40, 0x00, 0x20, 0x00, 0x5A});
    rig.WaitFor(0x0602, 0x12, 0x12);
    EXPECT_EQ(rig.target->Peek(0x2000), 0x5A);
    EXPECT_TRUE(rig.bmc.Problems().empty());
}

// At 300 kbit/s a read's two objects take 229 bits (763 us) after the 5 us start; then the
// target's GoodCRC (40 us turnaround, 149 bits), and its answer after a 25 us gap (229 bits).
TEST(BmcBridge, AMessageTakesItsBitsTime) {
    struct Case {
        uint64_t us;
        uint8_t events;
        uint8_t status;  // live bits
    };
    const Case cases[] = {
        {1, 0x00, 0x00},    {6, 0x00, 0x01},    {768, 0x00, 0x01},  {769, 0x02, 0x00},
        {808, 0x02, 0x00},  {809, 0x02, 0x01},  {1305, 0x12, 0x00}, {1329, 0x12, 0x00},
        {1330, 0x12, 0x01}, {2094, 0x13, 0x02}, {2144, 0x13, 0x03}, {2641, 0x13, 0x00},
    };
    BmcRig rig;
    rig.Send(kRead1234);
    PinTime start = rig.now;
    for (const Case& c : cases) {
        rig.now = start + PinTimeOfUs(c.us);
        EXPECT_EQ(rig.R(0x0602), c.events) << c.us << " us";
        EXPECT_EQ(rig.R(0x0603), c.status) << c.us << " us";
    }
}

// The receiver takes messages on the SOP* its configuration detects; a target answers on the
// SOP* it was addressed on, if it listens there.
TEST(BmcBridge, SopPrimeAndDoublePrime) {
    struct Case {
        const char* what;
        bool sop2Config;
        bool sop2Start;
        bool targetPrime;
        bool targetDoublePrime;
        uint8_t events;  // once the GoodCRC's time is over
        uint8_t packet;  // 0x0630 once answered
    };
    const Case cases[] = {
        {"SOP'", false, false, true, true, 0x13, 0x02},
        {"SOP''", true, true, true, true, 0x13, 0x12},
        {"SOP'' sent, SOP' detected", false, true, true, true, 0x0A, 0x00},
        {"SOP'' to a target on SOP' only", true, true, true, false, 0x0A, 0x00},
        {"SOP' to a target on SOP'' only", false, false, false, true, 0x0A, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmcRig rig(c.sop2Config);
        rig.pd.SetAnswers(c.targetPrime, c.targetDoublePrime);
        rig.Send(kRead1234, c.sop2Start);
        rig.Us(5000);
        EXPECT_EQ(rig.R(0x0602), c.events);
        EXPECT_EQ(rig.R(0x0630), c.packet);
    }
}

// Each fault at the second command, after a first that went well.
TEST(BmcBridge, FaultsShowInTheRegisters) {
    struct Case {
        const char* what;
        PdFault fault;
        Bytes cmd;
        uint16_t reg;
        uint8_t mask;
        uint8_t value;
    };
    const Bytes write = {0x40, 0x00, 0x20, 0x00, 0x5A};
    const Case cases[] = {
        {"GoodCRC lost", {PdFaultKind::LoseGoodCrc, 2}, kRead1234, 0x0602, 0x1A, 0x0A},
        {"GoodCRC of another ID", {PdFaultKind::WrongGoodCrcId, 2}, kRead1234, 0x0650, 0xFF, 0x03},
        {"answer lost", {PdFaultKind::LoseAnswer, 2}, kRead1234, 0x0602, 0x13, 0x12},
        {"an object more", {PdFaultKind::ExtraObject, 2}, kRead1234, 0x0630, 0xFF, 0x03},
        {"an object more (header)", {PdFaultKind::ExtraObject, 2}, kRead1234, 0x0632, 0xFF, 0x31},
        {"an object fewer", {PdFaultKind::MissingObject, 2}, kRead1234, 0x0630, 0xFF, 0x01},
        {"another opcode", {PdFaultKind::WrongOpcode, 2}, kRead1234, 0x0637, 0xFF, 0x31},
        {"Rx length error on the answer",
         {PdFaultKind::StatusBits, 2, 0x08},
         kRead1234,
         0x0603,
         0xFF,
         0x08},
        {"K-code error on a write's GoodCRC",
         {PdFaultKind::StatusBits, 2, 0x04},
         write,
         0x0603,
         0xFF,
         0x04},
        {"CC busy after the answer", {PdFaultKind::CcBusy, 2}, kRead1234, 0x0603, 0xFF, 0x01},
        {"CC busy after a write", {PdFaultKind::CcBusy, 2}, write, 0x0603, 0xFF, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmcRig rig;
        rig.pd.AddFault(c.fault);
        rig.Send(c.cmd);
        rig.Us(5000);
        ASSERT_EQ(rig.R(0x0602), c.cmd[0] == 0x40 ? 0x12 : 0x13);
        rig.Send(c.cmd);
        rig.Us(5000);
        EXPECT_EQ(rig.R(c.reg) & c.mask, c.value);
    }
}

// The latched status goes with the 0x4C of the next transmission; a busy line makes that
// transmission discarded, and it goes out once the line is free.
TEST(BmcBridge, AfterAFaultTheNextCommandGoesOrIsDiscarded) {
    struct Case {
        const char* what;
        PdFault fault;
        uint8_t events;  // of the next command, 5 ms on
    };
    const Case cases[] = {
        {"status bit", {PdFaultKind::StatusBits, 1, 0x08}, 0x13},
        {"busy for ever", {PdFaultKind::CcBusy, 1, 0, 0}, 0x04},
        {"busy for 1 ms", {PdFaultKind::CcBusy, 1, 0, 1000}, 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmcRig rig;
        rig.pd.AddFault(c.fault);
        rig.Send(kRead1234);
        rig.Us(4000);
        rig.Send(kRead1234);
        rig.Us(5000);
        EXPECT_EQ(rig.R(0x0602), c.events);
        EXPECT_EQ(rig.R(0x0603), c.events == 0x04 ? 0x01 : 0x00);
        EXPECT_EQ(rig.line.Counters().discarded, c.events == 0x04 ? 1u : 0u);
    }
}

// MessageID 0 every time: the target takes each one, where a compliant receiver would drop the
// repeat (it acknowledges it and runs nothing).
TEST(BmcBridge, TheTargetTakesARepeatedMessageIdAsACompliantOneWouldNot) {
    for (bool compliant : {false, true}) {
        BmcRig rig;
        rig.pd.SetDropsRepeats(compliant);
        rig.Send(kRead1234);
        rig.Us(5000);
        rig.Send(kRead1234);
        rig.Us(5000);
        EXPECT_EQ(rig.R(0x0602), compliant ? 0x12 : 0x13) << compliant;
        EXPECT_EQ(rig.pd.Target().Counters().commands, compliant ? 1u : 2u);
    }
}

// What the host sends against the interface's framing is the target's problem line.
TEST(BmcBridge, MisframedCommandsAreProblems) {
    struct Case {
        const char* what;
        uint16_t reg;
        uint8_t value;
        const char* problem;
    };
    const Case cases[] = {
        {"three objects for a read", 0x0612, 0x30,
         "vux over pd: command 30 in 3 data objects: its bytes fill 2"},
        {"not the interface's VDM header", 0x0616, 0x7E,
         "vux over pd: VDM header 307E00FF is not the interface's (opcode << 24 | 7F00FF)"},
        {"Spec Revision 1.0", 0x0613, 0x0F,
         "vux over pd: SOP' message 200F: the interface takes Vendor_Defined messages of Spec "
         "Revision 2.0 from a port"},
    };
    for (const Case& c : cases) {
        BmcRig rig;
        rig.W(0x0617, 0x30);
        for (uint8_t i = 0; i < 3; ++i)
            rig.W(static_cast<uint16_t>(0x0618 + i), kRead1234[1 + i]);
        rig.W(0x0612, 0x20);
        rig.W(c.reg, c.value);
        rig.W(0x0610, 0x01);
        rig.Us(5000);
        rig.R(0x0602);
        const std::vector<std::string> problems = rig.pd.Problems();
        ASSERT_FALSE(problems.empty()) << c.what;
        EXPECT_EQ(problems[0], c.problem);
    }
}

TEST(BmcBridge, TheLineIsTracedFromTheBridgesSide) {
    BmcRig rig;
    std::vector<std::string> lines;
    rig.line.SetTrace([&](const std::string& l) { lines.push_back(l); });
    rig.target->Poke(0x1234, 0xA7);
    rig.pd.AddFault({PdFaultKind::CcBusy, 1, 0, 0});
    rig.Send(kRead1234);
    rig.Us(5000);
    rig.Send({0x33});
    const std::vector<std::string> expected = {
        "769 pd-out SOP' 204f Vendor_Defined 307f00ff 00341200",
        "1305 pd-in SOP' 0141 GoodCRC",
        "2094 pd-in SOP' 214f Vendor_Defined 307f00ff 0000a750",
        "2094 pd-busy until ever",
        "2640 pd-out SOP' 0041 GoodCRC",
        "5000 pd-out SOP' 104f Vendor_Defined 337f00ff discarded: the CC line is busy",
    };
    EXPECT_EQ(lines, expected);
}

// ---- Over the bridge's own debug interface, on a board --------------------------------------

// A Vux command to the bridge over I2C at C8: the command written; for a read, a repeated
// start, the read address and two bytes (the ACK and the data), the last NACKed.
struct I2cCommand {
    testing::I2cStream s;
    size_t reads = 0;
};

I2cCommand BridgeCommand(const Bytes& cmd, bool answers) {
    I2cCommand c;
    c.s.Start();
    for (uint8_t b : Bytes{0xC8})
        c.s.WriteByte(b);
    c.reads = 1 + cmd.size();
    for (uint8_t b : cmd)
        c.s.WriteByte(b);
    if (answers) {
        c.s.Start();
        c.s.WriteByte(0xC9);
        c.s.PauseUs(20);
        c.s.ReadByte(false);
        c.s.ReadByte(true);
        c.reads += 3;
    }
    c.s.Stop();
    return c;
}

struct BridgeBoard {
    BridgeBoard() {
        std::string error;
        board = MakeBenchBoard("4f85+bmc@c8", error);
        bridge = BmcBridgeOf(*board);
        host = std::make_unique<testing::MpsseHost>(*board);
        host->Write(testing::Cat({testing::Pins(0x02, 0x0B),
                                  testing::Pins(0x00, 0x0B),
                                  {0x8A, 0x97, 0x8D},
                                  testing::Divisor(299),
                                  testing::Pins(0x01, 0x0B),
                                  testing::Pins(0x03, 0x0B),
                                  testing::Pins(0x03, 0x08)}));
    }
    Bytes Run(const Bytes& cmd, bool answers) {
        const I2cCommand c = BridgeCommand(cmd, answers);
        return host->Exchange(c.s.bytes, c.reads);
    }
    void Write(uint16_t addr, uint8_t v) {
        Run({0x40, 0x00, static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr), v}, false);
    }
    uint8_t Read(uint16_t addr) {
        const Bytes got =
            Run({0x30, 0x00, static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr)}, true);
        return got.empty() ? 0xEE : got.back();
    }

    std::unique_ptr<Board> board;
    BmcBridge* bridge = nullptr;
    std::unique_ptr<testing::MpsseHost> host;
};

// The set-up of the BMC block for SOP' and a 3E (identification) loaded and started.
constexpr std::pair<uint16_t, uint8_t> kAskId[] = {
    {0x0600, 0x03}, {0x0607, 0x01}, {0x0612, 0x10}, {0x0613, 0x4F}, {0x0614, 0xFF}, {0x0615, 0x00},
    {0x0616, 0x7F}, {0x0617, 0x3E}, {0x0602, 0xFF}, {0x0603, 0x4C}, {0x0610, 0x01}};

// A host that halts the bridge's 8051 sees the events of its command; one that does not finds
// them taken by the bridge's firmware, and the received packet with them.
TEST(BmcBridge, TheBridgesFirmwareTakesTheEventsUnlessHalted) {
    for (bool halt : {true, false}) {
        SCOPED_TRACE(halt ? "halted" : "running");
        BridgeBoard b;
        ASSERT_NE(b.bridge, nullptr);
        if (halt) b.Run({0xC8}, true);
        EXPECT_EQ(b.bridge->FirmwareRuns(), !halt);
        for (auto [addr, value] : kAskId)
            b.Write(addr, value);
        b.board->Clock().AdvanceUs(5000);
        EXPECT_EQ(b.Read(0x0602), halt ? 0x13 : 0x00);
        EXPECT_EQ(b.Read(0x0630), halt ? 0x02 : 0x00);
        EXPECT_EQ(b.bridge->Bmc().FirmwareServices(), halt ? 0u : 3u);
        EXPECT_EQ(testing::ProblemLines(*b.board),
                  halt ? ""
                       : "EC 0C51: bmc: transmit start 01 while the chip's 8051 runs its "
                         "firmware, which uses the block too (halt it first)\n");
    }
}

// A program that halts the bridge, sends the target a 3E through it and reads the bridge's
// events eight times, over the first FTDI device it finds; it ends with the last events read.
int AskTheTargetsId(int, char**) {
    const ftdi::DeviceOps& d = ftdi::Devices();
    ftdi::Handle h = nullptr;
    if (d.open(d.ctx, 0, &h) != 0) return 200;
    d.setBitMode(d.ctx, h, 0, 0);
    d.setBitMode(d.ctx, h, 0, 2);
    Bytes stream =
        testing::Cat({testing::Pins(0x03, 0x08), {0x8A, 0x97, 0x8D}, testing::Divisor(299)});
    size_t answers = 0;
    auto add = [&](const Bytes& cmd, bool reads) {
        const I2cCommand c = BridgeCommand(cmd, reads);
        stream.insert(stream.end(), c.s.bytes.begin(), c.s.bytes.end());
        answers += c.reads;
    };
    add({0xC8}, true);
    for (auto [addr, value] : kAskId)
        add({0x40, 0x00, 0x06, static_cast<uint8_t>(addr), value}, false);
    for (int i = 0; i < 8; ++i)
        add({0x30, 0x00, 0x06, 0x02}, true);
    uint32_t done = 0;
    d.write(d.ctx, h, stream.data(), static_cast<uint32_t>(stream.size()), &done);
    Bytes answer(answers);
    uint32_t got = 0;
    while (got < answer.size()) {
        uint32_t waiting = 0;
        if (d.queueStatus(d.ctx, h, &waiting) != 0) return 201;
        uint32_t part = 0;
        if (waiting) d.read(d.ctx, h, answer.data() + got, waiting, &part);
        got += part;
    }
    d.close(d.ctx, h);
    return answer.back();
}

TEST(BmcBridge, BenchModeTracesTheMessagesOnTheLine) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bmc_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string trace = (dir / "trace.txt").string();
    char name[] = "tool";
    char* argv[] = {name, nullptr};
    ::testing::internal::CaptureStderr();
    const int status = RunInBenchMode({"4f85+bmc", std::nullopt, trace}, AskTheTargetsId, 1, argv);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0x13) << err;
    EXPECT_NE(err.find(", 0 protocol problems"), std::string::npos) << err;
    std::ifstream in(trace);
    std::vector<std::string> pd;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" pd-") != std::string::npos) pd.push_back(line.substr(line.find(' ')));
    }
    const std::vector<std::string> expected = {
        " pd-out SOP' 104f Vendor_Defined 3e7f00ff",
        " pd-in SOP' 0141 GoodCRC",
        " pd-in SOP' 214f Vendor_Defined 3e7f00ff 0000005a",
        " pd-out SOP' 0041 GoodCRC",
    };
    EXPECT_EQ(pd, expected);
    std::filesystem::remove_all(dir);
}

// The planted sweep puts the fault at each command the clean run's target took: here the 3E
// after the bridge's halt (the halt is the bridge's own, not a PD command).
TEST(BmcBridge, APdFaultSweepPlantsAtEveryCommandOfTheCleanRun) {
    SweepFlow flow;
    flow.makeBoard = [] {
        std::string error;
        return MakeBenchBoard("4f85+bmc", error);
    };
    flow.run = [](Board& b) { return RunProgram(b, AskTheTargetsId, {"tool"}); };
    flow.invariants = {{"GoodCRC seen", [](Board&, const RunResult& r, const std::optional<Fault>&,
                                           std::string& why) {
                            why = "events " + std::to_string(r.status);
                            return (r.status & 0x10) != 0;
                        }}};
    const SweepReport report =
        RunPlantedSweep(flow, PdFaultSweep({PdFaultKind::LoseGoodCrc}), SweepConfig{});
    EXPECT_EQ(report.cleanResult.status, 0x13);
    EXPECT_EQ(report.steps, std::vector<uint64_t>{1});
    ASSERT_EQ(report.failures.size(), 1u) << report.Summary();
    EXPECT_EQ(report.failures[0].planted, "GoodCRC lost at PD command #1");
    EXPECT_EQ(report.failures[0].result.status, 0x0B) << "tx done, no GoodCRC, the answer";
}

TEST(BmcBridge, BenchModePartsNameTheBridge) {
    struct Case {
        const char* text;
        size_t chips;
        size_t bridgeChip;
        uint8_t address;
        uint16_t window;
    };
    const Case cases[] = {
        {"4f85+bmc", 1, 0, 0xC8, 0xFF2C},
        {"4f85+bmc@ca", 1, 0, 0xCA, 0xFF2C},
        {"4F85+BMC@CA@2e", 1, 0, 0xCA, 0x2E},
        {"4f85+vuxspi+bmc@c8", 2, 1, 0xC8, 0xFF2C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard(c.text, error);
        ASSERT_NE(board, nullptr) << error;
        EXPECT_EQ(board->FtdiCount(), c.chips);
        EXPECT_FALSE(board->Bus().IsFree(c.window, 4));
        BmcBridge* bridge = BmcBridgeOf(*board, c.bridgeChip);
        ASSERT_NE(bridge, nullptr);
        EXPECT_EQ(bridge->Link().Address(), c.address);
        EXPECT_EQ(bridge->Chip().ChipId(), 0x0C51);
        EXPECT_EQ(&bridge->Target().Target().Chip(), &board->Ec(0));
        EXPECT_EQ(board->EcCount(), 1u) << "the bridge chip is the dongle's, not the board's";
    }
    const std::string address =
        "+bmc@AA wants the bridge's 8-bit I2C address in hex, even (the write form), e.g. c8";
    const std::pair<const char*, std::string> refused[] = {
        {"4f85+bmc@c9", address},
        {"4f85+bmcc8", address},
        {"4f85+bmc+bmc@ca", "more than one debug bridge on one EC"},
    };
    for (const auto& [text, why] : refused) {
        std::string error;
        EXPECT_EQ(MakeBenchBoard(text, error), nullptr) << text;
        EXPECT_EQ(error, why) << text;
    }
}

}  // namespace
}  // namespace bench
