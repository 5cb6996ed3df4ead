// gorvi under faults: a port that stops answering, a lost byte, a wrong status bit or a byte
// garbled on its way to the EC, at every step of a short run and at sampled steps of the long
// ones, and every programmed byte of an update garbled once. No run may hang, report success
// without the eflash or the file being right, or leave an EC that can still hear in eflash mode.
#include "bench/harness/fault_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/models/second_vendor_ec.h"
#include "eflash2/command_ports.h"
#include "eflash2/eflash_status.h"
#include "eflash2/gorvi_main.h"
#include "gorvi_bench.h"
#include "tests/support/temp_path.h"
#include "tests/support/byte_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t k128K = 0x20000;

std::string TempPath(const std::string& name) {
    return test::TempPath("gorvi_sweep", name);
}

bench::SecondVendorEc& EcOf(bench::Board& board) {
    return *board.Find<bench::SecondVendorEc>();
}

// A quick EC and eflash, so that a run is few port operations; the sweep is about faults, not
// timing. An erase still keeps the eflash busy for a few status reads, so that a misread busy
// bit has something to hide.
std::unique_ptr<bench::Board> QuickBoard(const Bytes& contents) {
    auto board = std::make_unique<bench::Board>();
    auto* ec = bench::AddSecondVendorEc(*board, k128K);
    ec->Times().takeUs = 1;
    ec->Times().replyUs = 1;
    ec->Eflash().Times().blockEraseUs = 40;
    ec->Times().resetUs = 1000;
    ec->Eflash().Times().wordProgramUs = 2;
    if (!contents.empty()) ec->Eflash().Load(0, contents);
    return board;
}

// The leave command is the last byte these runs write, and nothing answers it: when it is the
// byte lost, the tool cannot know.
bool LostTheLeaveCommand(bench::Board& board, const std::optional<bench::Fault>& fault) {
    return fault && fault->action == bench::FaultAction::Drop &&
           fault->op == bench::OpClass::PortWrite &&
           fault->nth == board.Faults().Counts()[bench::OpClass::PortWrite];
}

// Once the enter command has gone out the EC may be in eflash mode, whatever became of its
// acknowledge, so every run must end with the EC out of it. Only an EC that no longer hears
// anything (its ports stopped answering) or lost the leave command itself is left in it.
bench::Invariant LeavesEflashMode() {
    return {"leaves eflash mode", [](bench::Board& board, const bench::RunResult&,
                                     const std::optional<bench::Fault>& fault, std::string& why) {
                bench::SecondVendorEc& ec = EcOf(board);
                if (!ec.InEflashMode() || board.Bus().IsSilenced(&ec)) return true;
                if (LostTheLeaveCommand(board, fault)) return true;
                why = "the EC was left in eflash mode";
                return false;
            }};
}

// Port operations the bounded waits of one faulted run may add to its clean count: one eflash
// status loop run to its bound (a lost write-enable never sets the latch), and two port waits
// run out (the time-out itself, then the leave command's wait on an EC that stopped answering).
// A status read in a loop is one read frame: an IBE wait, the 0x04 write, an OBF wait that sees
// the quick EC's reply by its third read, and the data read.
constexpr uint64_t kOpsPerStatusRead = 6;
constexpr uint64_t kBoundedWaitOps =
    uint64_t{gorvi::kStatusReadLimit} * kOpsPerStatusRead + 2 * (uint64_t{gorvi::kPollLimit} + 1);

struct SweepPlan {
    uint64_t maxSteps = 0;  // 0: every step
    // Whole passes a faulted run may make: an update retries up to three attempts.
    uint64_t attempts = 1;
    // Bits misread at the status port: OBF and IBF.
    std::vector<uint8_t> statusMasks{gorvi::kStatusObf, gorvi::kStatusIbf};
    // Bits misread at the data port 0x62, where the eflash status and the data come in: 0x01 is
    // the busy bit (and a data bit), 0x02 the write-enable latch.
    std::vector<uint8_t> dataMasks{0x01, 0x02};
    // Bits garbled in a byte written: a frame, opcode, address or data byte, or a command.
    std::vector<uint8_t> writeMasks{0x01};
};

bench::SweepFlow Flow(Bytes start, std::vector<std::string> args,
                      std::function<bool(bench::Board&, const bench::RunResult&)> correct) {
    bench::SweepFlow flow;
    flow.makeBoard = [start] { return QuickBoard(start); };
    flow.run = [args](bench::Board& board) {
        auto all = args;
        all.insert(all.begin(), "gorvi");
        return bench::RunProgram(board, GorviMain, all);
    };
    flow.invariants = {bench::NoHang(), bench::SuccessOnlyIf("the outcome is right", correct),
                       LeavesEflashMode()};
    return flow;
}

std::vector<bench::SweepConfig> Configs(const SweepPlan& plan) {
    bench::SweepConfig base;
    base.maxSteps = plan.maxSteps;
    base.budgetFactor = plan.attempts;
    base.budgetMargin = kBoundedWaitOps + 1000;
    std::vector<bench::SweepConfig> configs;
    bench::SweepConfig lost = base;  // a port that stops answering, or one byte lost
    lost.actions = {bench::FaultAction::StopAnswering, bench::FaultAction::Drop};
    configs.push_back(lost);
    auto misread = [&](uint16_t port, uint8_t mask) {
        bench::SweepConfig wrongBit = base;
        wrongBit.classes = {bench::OpClass::PortRead};
        wrongBit.actions = {bench::FaultAction::Corrupt};
        wrongBit.first = wrongBit.last = port;
        wrongBit.mask = mask;
        configs.push_back(wrongBit);
    };
    for (uint8_t mask : plan.statusMasks)
        misread(0x66, mask);
    for (uint8_t mask : plan.dataMasks)
        misread(0x62, mask);
    for (uint8_t mask : plan.writeMasks) {
        bench::SweepConfig garbled = base;
        garbled.classes = {bench::OpClass::PortWrite};
        garbled.actions = {bench::FaultAction::Corrupt};
        garbled.mask = mask;
        configs.push_back(garbled);
    }
    return configs;
}

void Sweep(const bench::SweepFlow& flow, const SweepPlan& plan) {
    for (const bench::SweepConfig& config : Configs(plan)) {
        bench::SweepReport report = bench::RunFaultSweep(flow, config);
        EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
        EXPECT_GT(report.runs, 0u);
    }
}

bool Always(bench::Board&, const bench::RunResult&) {
    return true;
}

std::string WriteImage(const std::string& name, const Bytes& image) {
    const std::string file = TempPath(name);
    test::WriteBytes(file, image);
    return file;
}

bench::SweepFlow UpdateFlow(const Bytes& image, const std::string& file) {
    return Flow({}, {"/u", file}, [image](bench::Board& board, const bench::RunResult&) {
        const auto& flash = EcOf(board).Eflash().Contents();
        return std::equal(image.begin(), image.end(), flash.begin());
    });
}

// Which writes to the command port carry programmed data, by their count among those writes:
// the byte after each 0x03 frame of an 0xAD transaction, but for the three address bytes of
// the first 0xAD after a write enable.
class DataWrites {
  public:
    void Written(uint8_t value) {
        ++writes_;
        if (next_ == Next::Opcode) return Opcode(value);
        if (next_ == Next::Parameter) return Parameter();
        if (value == 0x02) next_ = Next::Opcode;
        if (value == 0x03) next_ = Next::Parameter;
    }
    const std::vector<uint64_t>& Steps() const { return steps_; }

  private:
    enum class Next { Frame, Opcode, Parameter };
    void Opcode(uint8_t op) {
        next_ = Next::Frame;
        opcode_ = op;
        parameters_ = 0;
        if (op == 0x06) sequenceOpen_ = false;
        if (op != 0xAD) return;
        addressed_ = !sequenceOpen_;
        sequenceOpen_ = true;
    }
    void Parameter() {
        next_ = Next::Frame;
        if (opcode_ != 0xAD) return;
        if (++parameters_ > (addressed_ ? 3u : 0u)) steps_.push_back(writes_);
    }

    Next next_ = Next::Frame;
    uint64_t writes_ = 0;
    uint8_t opcode_ = 0;
    uint32_t parameters_ = 0;
    bool addressed_ = false;
    bool sequenceOpen_ = false;
    std::vector<uint64_t> steps_;
};

// Start-up, the hand-shake, the identification and the end-of-run commands, every step.
TEST(GorviFaultSweep, ResetRunAtEveryStep) {
    Sweep(Flow({}, {"/r"}, Always), {});
}

// Two blocks through erase, blank check, program and verify.
TEST(GorviFaultSweep, UpdateAtSampledSteps) {
    const Bytes image = gorvi_test::TestImage(2048);
    const std::string file = WriteImage("update.bin", image);
    Sweep(UpdateFlow(image, file), {.maxSteps = 12, .attempts = 3});
    std::filesystem::remove(file);
}

// Every byte an update programs, garbled once on its way to the EC: only reading the eflash back
// can tell, so a verify that skips a byte lets one of these runs end in success.
TEST(GorviFaultSweep, UpdateWithEveryProgrammedByteGarbled) {
    const Bytes image = gorvi_test::TestImage(1024);
    const std::string file = WriteImage("garbled.bin", image);
    const bench::SweepFlow flow = UpdateFlow(image, file);
    DataWrites data;
    {
        auto board = flow.makeBoard();
        board->Bus().SetTrace([&data](const bench::PortEvent& e) {
            if (e.write && e.port == 0x66) data.Written(static_cast<uint8_t>(e.value));
        });
        ASSERT_EQ(flow.run(*board).status, 0);
    }
    ASSERT_EQ(data.Steps().size(), image.size());
    size_t failures = 0;
    for (uint64_t step : data.Steps()) {
        const bench::Fault fault{
            bench::OpClass::PortWrite, step, bench::FaultAction::Corrupt, 0x01, 0x66, 0x66};
        auto board = flow.makeBoard();
        board->Faults().Add(fault);
        const bench::RunResult result = flow.run(*board);
        for (const auto& invariant : flow.invariants) {
            std::string why;
            if (invariant.holds(*board, result, fault, why) || ++failures > 5) continue;
            ADD_FAILURE() << fault.Describe() << ": " << invariant.name << ": " << why;
        }
    }
    EXPECT_EQ(failures, 0u);
    std::filesystem::remove(file);
}

// The long runs of the whole eflash at a few steps: nearly every step is the same read loop,
// whose every kind of step the short runs above sweep. Only the misreads that change what that
// loop reads are kept: a byte taken for there before it is (OBF), a wrong data or busy bit.
const SweepPlan kLongRun{.maxSteps = 3, .statusMasks = {0x01}, .dataMasks = {0x01}};
TEST(GorviFaultSweep, EraseAtSampledSteps) {
    Sweep(Flow(gorvi_test::TestImage(k128K), {"/er_eflash"},
               [](bench::Board& board, const bench::RunResult&) {
                   return EcOf(board).Eflash().Contents() == Bytes(k128K, 0xFF);
               }),
          kLongRun);
}

// Data-port faults land on the data bytes here: the download must notice them.
TEST(GorviFaultSweep, DownloadAtSampledSteps) {
    const std::string file = TempPath("download.bin");
    Sweep(Flow(gorvi_test::TestImage(k128K, 3), {"/d", file},
               [file](bench::Board& board, const bench::RunResult&) {
                   return test::ReadBytes(file) == EcOf(board).Eflash().Contents();
               }),
          kLongRun);
    std::filesystem::remove(file);
}

}  // namespace
