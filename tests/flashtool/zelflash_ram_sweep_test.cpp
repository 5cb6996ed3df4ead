// zelflash under faults through the programs on the EC itself and with the reset modes: an update
// (/w /v), a verify and a dump through the mask-ROM code of a 7B52 and through the bootstrap code
// of a 4F85, and a small update on a 4F85 with each reset mode /r0 to /r3, with one port read or
// write lost or garbled, or the device it reached gone silent from then on, at every step of
// short runs and at sampled steps through every phase of longer ones. No run may hang, report
// success unless the flash (or the dump file) is right, change the bootstrap code's own 4 KiB,
// print its time after a failure or leave a dump file behind a failed dump; and every run leaves
// the EC safe, its 8051 let go and running the normal firmware, neither stepped aside nor in a
// flash mode, unless the fault itself decided that where no tool could see or undo it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/harness/fault_sweep.h"
#include "bench/harness/left_files.h"
#include "bench/models/bootstrap_image.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_firmware.h"
#include "bench/models/kbc_ports.h"
#include "bench/models/mcu_core.h"
#include "tests/flashtool/fault_sweep_checks.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/flashtool/program_files.h"
#include "tests/support/byte_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test::FaultReach;
using test::FlowPlan;
using test::Hex;
using test::ReachSlot;
using test::Slice;
using test::SweepPlan;

// Every port cycle takes a millisecond of the board's clock, so that a wait that runs out (a RAM
// buffer's or a register's, 3 to 4 s) does so within 4000 operations. The flash's erase, program
// and read times are set to span a few polls of a status byte (3 port operations), so that a
// misread ready bit has something to hide.
constexpr uint64_t kCycleUs = 1000;

// Port operations a faulted run may make beyond its clean count: a run that lost its EC meets a
// wait run out in the job, in the code's leave, in the stop's checks and in the reset mode's end.
constexpr uint64_t kBoundedWaitOps = 20'000;

void PrepareFlash(bench::Board& board) {
    bench::EbdFlashController& c = *board.Ec().FindRegisters<bench::EbdFlashController>();
    bench::EbdFlashTiming t = c.Timing();
    t.pageEraseUs = 12'000;
    t.pageProgramUs = 8'000;
    t.readUs = 50;  // 128 bytes: two polls
    c.SetTiming(t);
}

// ---- The boards -------------------------------------------------------------------------------

// A board and the words that choose its engine and reset mode, and the region of its short runs.
struct Rig {
    std::string name;
    test::FlashTarget target;  // its words name the engine or the reset mode
    uint32_t kept;             // the flash's first bytes no run may change: the bootstrap code
    uint32_t shortAt;
    uint32_t shortLen;
};

// 264 bytes from 0x1000: pieces of 128, 128 and 8 bytes, so both buffers take a command and the
// first takes a second one; on the bootstrap code the last goes out padded to its page, and the
// region holds the normal code's header.
constexpr uint32_t kRamShortAt = 0x1000;
constexpr uint32_t kRamShortLen = 0x108;

Rig MaskRom() {
    return {"mask", test::RamBufferTargets()[0], 0, kRamShortAt, kRamShortLen};
}

Rig Bootstrap() {
    return {"bsc", test::RamBufferTargets()[1], bench::kBootstrapCodeSize, kRamShortAt,
            kRamShortLen};
}

// The plain 4F85 on the embedded engine with reset mode `mode`: 16 bytes across a sector.
Rig ResetMode(int mode) {
    test::FlashTarget t = test::EmbeddedTargets()[1];
    t.args.push_back("/r" + std::to_string(mode));
    return {"r" + std::to_string(mode), t, 0, 0x2078, 16};
}

// The image every update writes: the bootstrap code takes its checksum, and the bytes of the
// short region's last page past the region are erased, as the padded page leaves them.
Bytes Final(const Rig& rig) {
    Bytes image = test::Image(rig.target.size, 0x5A);
    const uint32_t end = rig.shortAt + rig.shortLen;
    const uint32_t pageEnd = (end + rig.target.sector - 1) / rig.target.sector * rig.target.sector;
    std::fill(image.begin() + end, image.begin() + pageEnd, 0xFF);
    bench::SealNormalCode(image, rig.target.size - bench::kNormalCodeBase);
    return image;
}

// What the flash holds before a run: `fill`, but for the first `kept` bytes, which keep what the
// board came with (the bootstrap code).
Bytes Before(const Rig& rig, const Bytes& fill) {
    bench::Board board;
    rig.target.make(board);
    Bytes before = rig.target.contents(board);
    std::copy(fill.begin() + rig.kept, fill.end(), before.begin() + rig.kept);
    return before;
}

// What the flash holds before an update of [at, at + len): the final image around the region (so
// that the bootstrap code's checksum holds once the region is written), and in it bytes unlike
// the image's, none erased.
Bytes BeforeUpdate(const Rig& rig, uint32_t at, uint32_t len) {
    Bytes fill = Final(rig);
    const Bytes old = test::Image(rig.target.size, 0x11);
    std::copy(old.begin() + at, old.begin() + at + len, fill.begin() + at);
    return Before(rig, fill);
}

// The flash as the board's controller holds it, without a copy.
std::span<const uint8_t> Flash(bench::Board& board) {
    return board.Ec().FindRegisters<bench::EbdFlashController>()->Array().Cells();
}

// Whether bytes [from, to) of the flash are those of `bytes` there.
bool Holds(std::span<const uint8_t> flash, const Bytes& bytes, uint32_t from, uint32_t to) {
    return std::equal(flash.begin() + from, flash.begin() + to, bytes.begin() + from);
}

// ---- Invariants -------------------------------------------------------------------------------

// Without a fault the run leaves no protocol problem at all.
bench::Invariant NoProblemWithoutFault() {
    return {"no protocol problem in the clean run",
            [](bench::Board& board, const bench::RunResult&, const auto& fault, std::string& why) {
                if (fault || board.Problems().empty()) return true;
                why = board.Problems().front();
                return false;
            }};
}

// The bootstrap code's 4 KiB as they were, whatever the run's status.
bench::Invariant KeptAsTheyWere(const Rig& rig, const Bytes& before) {
    const uint32_t kept = rig.kept;
    return {"the bootstrap code's 4 KiB as they were",
            [kept, before](bench::Board& board, const bench::RunResult&, const auto&,
                           std::string& why) {
                if (Holds(Flash(board), before, 0, kept)) return true;
                why = "the first 4 KiB changed";
                return false;
            }};
}

std::vector<std::string> McuUnsafe(bench::Board& board) {
    return board.Ec().FindRegisters<bench::McuCore>()->UnsafeState();
}

std::vector<std::string> FirmwareUnsafe(bench::Board& board) {
    return board.Ec().FindRegisters<bench::NormalFirmware>()->UnsafeState();
}

// The 8051 let go and running the normal firmware. Only the window gone silent decides otherwise:
// the reset register and the registers that select the programs read back through it, so a write
// lost or garbled on its way there is the tool's to see and undo.
bench::Invariant McuLeftSafe(ReachSlot reach) {
    return {"the 8051 let go, running the normal firmware",
            [reach](bench::Board& board, const bench::RunResult&, const auto&, std::string& why) {
                const std::vector<std::string> unsafe = McuUnsafe(board);
                if (unsafe.empty() || (*reach)->Silenced()) return true;
                why = unsafe.front();
                return false;
            }};
}

// The leaving commands of the reset modes: the firmware answers neither, so no tool sees one lost
// or garbled on its way.
bool LeavingCommand(const bench::PortEvent& e) {
    using F = bench::NormalFirmware;
    return e.write && ((e.port == F::kKbcCommandPort && e.value == F::kKbcResume) ||
                       (e.port == F::kAcpiCommandPort && e.value == F::kAcpiFlashModeEnd));
}

// The firmware neither stepped aside (mode 3) nor in the flash mode of mode 2. Decided by the
// fault where it met the leaving command itself, where the keyboard controller's ports stopped
// answering, or where the window stopped answering with the 8051 not running the firmware (it
// cannot take a command, and nothing reaches the reset register).
bench::Invariant FirmwareLeftSafe(ReachSlot reach) {
    return {"the firmware neither stepped aside nor in a flash mode",
            [reach](bench::Board& board, const bench::RunResult&, const auto&, std::string& why) {
                const std::vector<std::string> unsafe = FirmwareUnsafe(board);
                if (unsafe.empty()) return true;
                const FaultReach& r = **reach;
                if (r.FaultedOp() && LeavingCommand(*r.FaultedOp())) return true;
                if (board.Bus().IsSilenced(board.Find<bench::KbcPorts>())) return true;
                if (r.Silenced() && !McuUnsafe(board).empty()) return true;
                why = unsafe.front();
                return false;
            }};
}

// ---- Flows ------------------------------------------------------------------------------------


// The EC is judged once the board has run on past the tool's end: the firmware takes the tool's
// last command, a watchdog reset is carried out.
bench::SweepFlow Flow(const Rig& rig, FlowPlan plan) {
    const test::FlashTarget& t = rig.target;
    ReachSlot reach = std::make_shared<std::unique_ptr<FaultReach>>();
    bench::SweepFlow flow;
    flow.makeBoard = [t, before = plan.before, reach] {
        auto board = std::make_unique<bench::Board>();
        t.make(*board);
        t.load(*board, before);
        PrepareFlash(*board);
        board->Bus().SetCycleUs(kCycleUs);
        *reach = std::make_unique<FaultReach>(*board);
        board->Bus().SetTrace([r = reach->get()](const bench::PortEvent& e) { r->See(e); });
        return board;
    };
    flow.run = [t, words = plan.words, beforeRun = plan.beforeRun](bench::Board& board) {
        if (beforeRun) beforeRun();
        bench::RunResult r = test::RunOn(board, t, words);
        board.RunOn();
        return r;
    };
    flow.invariants = {bench::NoHang(),
                       test::OutcomeRight(plan.correct),
                       test::NoTimeAfterFailure(),
                       NoProblemWithoutFault(),
                       McuLeftSafe(reach),
                       FirmwareLeftSafe(reach)};
    if (rig.kept) flow.invariants.push_back(KeptAsTheyWere(rig, plan.before));
    for (bench::Invariant& inv : plan.more)
        flow.invariants.push_back(std::move(inv));
    for (const auto& excuse : plan.excuses)
        flow.excuses.push_back(excuse(reach));
    return flow;
}

// An update of [at, at + len) with the final image: status 0 only when the region holds it and
// every sector the update did not touch holds what it held.
FlowPlan Update(const Rig& rig, const std::string& file, uint32_t at, uint32_t len,
                std::vector<std::string> words) {
    const Bytes image = Final(rig);
    test::WriteBytes(file, Slice(image, at, len));
    const Bytes before = BeforeUpdate(rig, at, len);
    const uint32_t sector = rig.target.sector;
    const uint32_t first = at / sector * sector;
    const uint32_t end = (at + len + sector - 1) / sector * sector;
    const uint32_t size = rig.target.size;
    auto correct = [before, image, at, len, first, end, size](bench::Board& board) {
        const std::span<const uint8_t> flash = Flash(board);
        return Holds(flash, image, at, at + len) && Holds(flash, before, 0, first) &&
               Holds(flash, before, end, size);
    };
    return {before, std::move(words), correct, {}, {}, {}};
}

FlowPlan ShortUpdate(const Rig& rig, const std::string& file) {
    const uint32_t last = rig.shortAt + rig.shortLen - 1;
    return Update(rig, file, rig.shortAt, rig.shortLen,
                  {"/w0", file, Hex(rig.shortAt), Hex(last), "/v"});
}

// A reset mode's longer run: 4 KiB, 32 sectors, between its start and its end. What the mode does
// does not grow with the flash; the whole-flash faults of the embedded engine are swept on their
// own.
FlowPlan LongerUpdate(const Rig& rig, const std::string& file) {
    return Update(rig, file, 0x2000, 0x1000, {"/w0", file, "2000", "2FFF", "/v"});
}

// The bootstrap code's update writes from 0x1000 on: what lies below is its own.
FlowPlan WholeUpdate(const Rig& rig, const std::string& file) {
    FlowPlan plan = Update(rig, file, 0, rig.target.size, {"/w", file, "/v"});
    const Bytes image = Final(rig);
    const uint32_t kept = rig.kept;
    const uint32_t size = rig.target.size;
    plan.correct = [image, kept, size](bench::Board& board) {
        return Holds(Flash(board), image, kept, size);
    };
    return plan;
}

// A verify of [at, at + len) of a flash that holds the image there but for the last byte, in a
// bit neither a garbled read (mask 0x01 or 0x02) nor a lost one (0xFF) can put right: every run
// must fail, and a compare that skips a byte shows at once. Where `balance` is given, that byte
// (outside the region) takes the difference back, so that the bootstrap code's checksum still
// holds and the compare alone can fail the run.
FlowPlan Verify(const Rig& rig, const std::string& file, uint32_t at, uint32_t len,
                std::vector<std::string> words, std::optional<uint32_t> balance = {}) {
    const Bytes image = Final(rig);
    test::WriteBytes(file, Slice(image, at, len));
    Bytes before = Before(rig, image);
    const uint32_t last = at + len - 1;
    before[last] ^= 0x10;
    if (balance)
        before[*balance] = static_cast<uint8_t>(before[*balance] + image[last] - before[last]);
    EXPECT_NE(image[last], 0xFF);
    auto correct = [image, at, len](bench::Board& board) {
        return Holds(Flash(board), image, at, at + len);
    };
    return {before, std::move(words), correct, {}, {}, {}};
}

FlowPlan ShortVerify(const Rig& rig, const std::string& file) {
    const uint32_t last = rig.shortAt + rig.shortLen - 1;
    return Verify(rig, file, rig.shortAt, rig.shortLen, {"/v0", file, Hex(rig.shortAt), Hex(last)},
                  last + 0x100);
}

// The bootstrap code's verify compares from 0x1000 on.
FlowPlan WholeVerify(const Rig& rig, const std::string& file) {
    FlowPlan plan = Verify(rig, file, 0, rig.target.size, {"/v", file});
    const Bytes image = Final(rig);
    const uint32_t kept = rig.kept;
    const uint32_t size = rig.target.size;
    plan.correct = [image, kept, size](bench::Board& board) {
        return Holds(Flash(board), image, kept, size);
    };
    return plan;
}

// A verify through the bootstrap code of a flash that holds the file's image byte for byte, an
// image whose checksum is wrong: the compare passes and the code's check must fail every run,
// so that a check taken for done without having run shows at once.
FlowPlan BadChecksumVerify(const Rig& rig, const std::string& file) {
    Bytes image = Final(rig);
    image[bench::kNormalCodeChecksumAt] ^= 0x01;
    test::WriteBytes(file, Slice(image, rig.shortAt, rig.shortLen));
    const uint32_t last = rig.shortAt + rig.shortLen - 1;
    auto never = [](bench::Board&) { return false; };
    return {Before(rig, image), {"/v0", file, Hex(rig.shortAt), Hex(last)}, never, {}, {}, {}};
}

// A dump of [at, at + len): status 0 only when the file holds what the flash holds, but for a data
// byte the one read of it could not see lost or garbled (excused and counted); a failed dump
// leaves neither the file nor the one it is written to first.
FlowPlan Dump(const Rig& rig, const std::string& path, uint32_t at, uint32_t len,
              std::vector<std::string> words) {
    auto exists = [](const std::string& p) { return std::filesystem::exists(p); };
    auto fresh = [path] { return !bench::NewFilesLeftBeside(path).empty(); };
    auto correct = [at, len, path, fresh, exists](bench::Board& board) {
        if (!exists(path) || fresh()) return false;
        const Bytes file = test::ReadFile(path);
        return file.size() == len &&
               std::equal(file.begin(), file.end(), Flash(board).begin() + at);
    };
    bench::Invariant nothingLeft{"a failed dump leaves no file",
                                 [path, fresh, exists](bench::Board&, const bench::RunResult& r,
                                                       const auto&, std::string& why) {
                                     if (r.status == 0 || (!exists(path) && !fresh())) return true;
                                     why =
                                         exists(path) ? path + " is there" : "a new file is there";
                                     return false;
                                 }};
    auto clear = [path] {
        std::filesystem::remove(path);
        for (const std::string& left : bench::NewFilesLeftBeside(path))
            std::filesystem::remove(left);
    };
    auto unseen = test::UnseenByOneRead(path, [at, len](bench::Board& board) {
        const std::span<const uint8_t> flash = Flash(board);
        return Bytes(flash.begin() + at, flash.begin() + at + len);
    });
    return {Before(rig, Final(rig)), std::move(words), correct, {nothingLeft}, clear, unseen};
}

FlowPlan ShortDump(const Rig& rig, const std::string& path) {
    const uint32_t last = rig.shortAt + rig.shortLen - 1;
    return Dump(rig, path, rig.shortAt, rig.shortLen, {"/d0", path, Hex(rig.shortAt), Hex(last)});
}

FlowPlan WholeDump(const Rig& rig, const std::string& path) {
    return Dump(rig, path, 0, rig.target.size, {"/d", path});
}

// ---- Sweeps -----------------------------------------------------------------------------------

// The short runs: every fault at every step.
constexpr SweepPlan kEveryStep{0, 10, true, kBoundedWaitOps + 1000};

// The whole-flash runs at six steps of each class, spread from the first to the last: the start
// of the code, the pieces deep in the flash, the verify or the dump's last pieces, the stop.
// Every kind of step they make is one a short run sweeps; what they add is a fault far from the
// start, with both buffers long in use. The ready-bit misreads are left to the short runs.
constexpr SweepPlan kSampled{6, 2, false, kBoundedWaitOps + 1000};
constexpr uint64_t kSampledRuns = 2 * kSampled.maxSteps * 3;  // lost, silent, garbled

// Files of one test, removed at its end. They have a folder of their own: a check for new files
// left beside a dump lists the folder after every run, which in the shared temporary folder
// would cost more than the run.
class SweepFiles {
  public:
    SweepFiles() { std::filesystem::create_directories(folder_); }
    ~SweepFiles() { std::filesystem::remove_all(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  private:
    std::string folder_ = test::TempPath("ram_sweep");
};

void Ran(uint64_t runs, uint64_t atLeast) {
    ::testing::Test::RecordProperty("faulted_runs", std::to_string(runs));
    if (!bench::SweepsSampled()) {
        EXPECT_GE(runs, atLeast);
    }
}

enum class Code { MaskRom, Bootstrap };

Rig MakeRig(Code code) {
    return code == Code::MaskRom ? MaskRom() : Bootstrap();
}

void PrintTo(Code code, std::ostream* os) {
    *os << MakeRig(code).name;
}

class RamSweep : public ::testing::TestWithParam<Code> {
  protected:
    void SetUp() override { rig_ = MakeRig(GetParam()); }
    std::string Path(const std::string& name) { return files_.Path(rig_.name + "_" + name); }

    Rig rig_{};

  private:
    SweepFiles files_;
};

TEST_P(RamSweep, ShortUpdateAtEveryStep) {
    Ran(test::Sweep(Flow(rig_, ShortUpdate(rig_, Path("update.bin"))), kEveryStep, 0), 2000);
}

TEST_P(RamSweep, ShortVerifyAtEveryStep) {
    Ran(test::Sweep(Flow(rig_, ShortVerify(rig_, Path("verify.bin"))), kEveryStep, 1), 2000);
}

TEST_P(RamSweep, ShortDumpAtEveryStep) {
    Ran(test::Sweep(Flow(rig_, ShortDump(rig_, Path("dump.bin"))), kEveryStep, 0), 2000);
}

TEST_P(RamSweep, WholeUpdateAtSampledSteps) {
    Ran(test::Sweep(Flow(rig_, WholeUpdate(rig_, Path("whole.bin"))), kSampled, 0), kSampledRuns);
}

TEST_P(RamSweep, WholeVerifyAtSampledSteps) {
    Ran(test::Sweep(Flow(rig_, WholeVerify(rig_, Path("whole_verify.bin"))), kSampled, 1),
        kSampledRuns);
}

TEST_P(RamSweep, WholeDumpAtSampledSteps) {
    Ran(test::Sweep(Flow(rig_, WholeDump(rig_, Path("whole_dump.bin"))), kSampled, 0),
        kSampledRuns);
}

TEST(ZelflashBootstrapSweep, BadChecksumVerifyAtEveryStep) {
    const Rig rig = Bootstrap();
    SweepFiles files;
    Ran(test::Sweep(Flow(rig, BadChecksumVerify(rig, files.Path("bad_sum.bin"))), kEveryStep, 1),
        2000);
}

INSTANTIATE_TEST_SUITE_P(Zelflash, RamSweep, ::testing::Values(Code::MaskRom, Code::Bootstrap),
                         [](const ::testing::TestParamInfo<Code>& param) {
                             return MakeRig(param.param).name;
                         });

class ResetModeSweep : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { rig_ = ResetMode(GetParam()); }
    std::string Path(const std::string& name) { return files_.Path(rig_.name + "_" + name); }

    Rig rig_{};

  private:
    SweepFiles files_;
};

TEST_P(ResetModeSweep, ShortUpdateAtEveryStep) {
    Ran(test::Sweep(Flow(rig_, ShortUpdate(rig_, Path("update.bin"))), kEveryStep, 0), 1000);
}

TEST_P(ResetModeSweep, LongerUpdateAtSampledSteps) {
    Ran(test::Sweep(Flow(rig_, LongerUpdate(rig_, Path("longer.bin"))), kSampled, 0), kSampledRuns);
}

INSTANTIATE_TEST_SUITE_P(Zelflash, ResetModeSweep, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "r" + std::to_string(param.param);
                         });

}  // namespace
