// zelflash under faults: an update (/w /v), a verify and a dump on the SPI engine (an MX25L1005
// behind the EC's SPI host) and on the embedded engine (4F85), with one port read or write lost or
// garbled, or the EC's window gone silent from some step on, at every step of short runs and at
// sampled steps through every phase of whole-flash updates. No run may hang, report success
// unless the flash (or the dump file) is right, print its time after a failure, leave a dump
// file behind a failed dump, or leave the EC otherwise than it found it (unless the fault itself
// decided that, where the tool cannot see it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/harness/fault_sweep.h"
#include "bench/harness/left_files.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/spi_host.h"
#include "flashtool/zelflash_main.h"
#include "tests/flashtool/fault_sweep_checks.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/support/byte_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using bench::FaultAction;
using bench::OpClass;
using test::FaultReach;
using test::FlowPlan;
using test::Hex;
using test::NoTimeAfterFailure;
using test::Reached;
using test::ReachSlot;
using test::Slice;
using test::Sweep;
using test::SweepPlan;
using test::WriteReached;

// The sweep's files have a folder of their own: a check for new files left beside a dump lists
// the folder after every run, which in the shared temporary folder would cost more than the run.
std::string SweepFolder() {
    return ::testing::TempDir() + "zelflash_sweep_" + std::to_string(::getpid());
}

std::string TempPath(const std::string& name) {
    std::filesystem::create_directories(SweepFolder());
    return SweepFolder() + "/" + name;
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// ---- The engines ------------------------------------------------------------------------------

// Every port cycle takes a millisecond of the board's clock, so that a wait that runs out (2 to
// 21 s of the clock) does so within a few thousand operations and a run whose EC stopped
// answering stays cheap. The parts' erase and program times are set to span a few status polls
// at that cycle (an SPI status read is two dozen port operations, an embedded-flash one 3), so
// that a misread busy bit has something to hide.
constexpr uint64_t kCycleUs = 1000;

// Port operations a faulted run may make beyond its clean count: an SPI flash's ready wait run
// out (21 s) on top of a host wait (3 s), at one operation a millisecond.
constexpr uint64_t kBoundedWaitOps = 24'000;

// What the timing registers hold before a run, so that a value put back shows.
constexpr uint8_t kTimingBefore = 0x5B;

// Something the tool must leave on the EC as it found it. A fault can decide it instead of the
// tool, where it reached an access the tool has no means to check (a write it never reads back, a
// read whose value it writes back later): `decidedBy` tells such an access.
struct SafeState {
    std::string what;
    std::function<bool(bench::Board&, const Reached&)> decidedBy;
    std::function<bool(bench::Board&)> holds;
};

struct Engine {
    const char* name;
    test::FlashTarget target;
    std::function<void(bench::Board&)> prepare;  // part timings and registers before a run
    // The short update's and verify's first address: 16 bytes from there cross a page (and on
    // the embedded flash, a sector).
    uint32_t shortAt;
    // The short dump's first address (on the embedded flash, 16 bytes from there cross from one
    // bank of the read window to the next).
    uint32_t dumpAt;
    std::vector<SafeState> safe;
    // The short update's steps of each class it sweeps; 0: every step.
    uint64_t shortUpdateSteps = 0;
};

test::FlashTarget Target(const std::vector<test::FlashTarget>& targets, const std::string& name) {
    for (const test::FlashTarget& t : targets) {
        if (t.name == name) return t;
    }
    ADD_FAILURE() << "no bench target " << name;
    return targets.front();
}

bench::SpiHost& HostOf(bench::Board& board) {
    return *board.Ec().FindRegisters<bench::SpiHost>();
}

bench::EbdFlashController& ControllerOf(bench::Board& board) {
    return *board.Ec().FindRegisters<bench::EbdFlashController>();
}

SafeState Deselected() {
    return {"the flash deselected",
            [](bench::Board& board, const Reached& a) {
                return WriteReached(a, {HostOf(board).Layout().control});
            },
            [](bench::Board& board) { return !HostOf(board).Selected(); }};
}

void PrepareSpiPart(bench::Board& board) {
    bench::SpiFlashTiming& t = HostOf(board).Flash()->Timing();
    t.pageProgramUs = 40'000;
    t.sectorEraseUs = 100'000;
    t.statusWriteUs = 20'000;
}

Engine SpiEngine() {
    return {.name = "spi",
            .target = Target(test::SpiTargets(), "MX25L1005"),
            .prepare = PrepareSpiPart,
            .shortAt = 0xF8,
            .dumpAt = 0xF8,
            .safe = {Deselected()},
            // The short update reads the rest of its 4 KiB sector and writes it back, some forty
            // times the operations of the update itself: its steps are sampled.
            .shortUpdateSteps = 150};
}

// The bench's chip starts with the control register clear. The engine reads it when it is made
// and writes that byte back at its end, neither checked.
SafeState OutOfCommandMode() {
    return {"the controller out of command mode",
            [](bench::Board& board, const Reached& a) {
                const uint16_t ctrl = ControllerOf(board).Layout().ctrl;
                return a.meant == ctrl || WriteReached(a, {ctrl});
            },
            [](bench::Board& board) {
                const bench::EbdFlashLayout& l = ControllerOf(board).Layout();
                return (board.Ec().Peek(l.ctrl) & ~l.statusBit) == 0;
            }};
}

// The timing registers and the value an erase or a program sets in each.
std::vector<bench::EbdTimingValue> Timings(bench::Board& board) {
    const bench::EbdFlashFamily& f = ControllerOf(board).Family();
    return {f.pageErase, f.program};
}

// The value set for an erase or a program is read back, so a fault on that write or that read is
// the tool's to handle; the byte kept before it and the write that puts it back are not checked.
SafeState TimingPutBack() {
    return {"the timing registers put back",
            [](bench::Board& board, const Reached& a) {
                for (const bench::EbdTimingValue& t : Timings(board)) {
                    if (a.write && a.landed == t.reg && a.meant != t.reg) return true;
                    const bool set = a.write && a.value == t.value;
                    const bool readBack = !a.write && a.previousWrite == t.value;
                    if (a.meant == t.reg && !set && !readBack) return true;
                }
                return false;
            },
            [](bench::Board& board) {
                for (const bench::EbdTimingValue& t : Timings(board)) {
                    if (board.Ec().Peek(t.reg) != kTimingBefore) return false;
                }
                return true;
            }};
}

SafeState NoPageLoadOpen() {
    return {"no page load left open",
            [](bench::Board& board, const Reached& a) {
                return WriteReached(a, {ControllerOf(board).Layout().cmd});
            },
            [](bench::Board& board) { return !ControllerOf(board).PageLoadOpen(); }};
}

SafeState WindowClosed() {
    return {"the read window closed",
            [](bench::Board&, const Reached& a) {
                return WriteReached(a, {bench::EbdFlashWindow::kRegHighOpen});
            },
            [](bench::Board& board) { return !ControllerOf(board).Window().Bank().has_value(); }};
}

// A part from the factory (its trim values are loaded at the start), with its timing registers
// holding a value of their own.
void PrepareEmbeddedPart(bench::Board& board) {
    bench::EbdFlashController& c = ControllerOf(board);
    c.LoadTrimmedPart();
    bench::EbdFlashTiming t = c.Timing();
    t.pageProgramUs = 8'000;
    t.pageEraseUs = 12'000;
    c.SetTiming(t);
    for (const bench::EbdTimingValue& timing : Timings(board))
        board.Ec().Poke(timing.reg, kTimingBefore);
}

Engine EmbeddedEngine() {
    return {.name = "ebd",
            .target = Target(test::EmbeddedTargets(), "4f85"),
            .prepare = PrepareEmbeddedPart,
            .shortAt = 0x78,
            .dumpAt = 0x3FF8,  // bank 0 of the window ends at 0x4000
            .safe = {OutOfCommandMode(), TimingPutBack(), NoPageLoadOpen(), WindowClosed()}};
}

// ---- Invariants -------------------------------------------------------------------------------

// The clean run leaves no protocol problem at all. Under a fault the models may well see one the
// fault made (a lost address byte sends a byte to another register, a lost chip select leaves a
// command without its bytes), and the checks of the flash see what that did to it; but a run
// that reports success must not leave one those checks cannot see: an embedded-flash erase or
// program with a wrong timing value puts the bytes in, outside the part's margins.
bench::Invariant NoHiddenProblem() {
    return {
        "no protocol problem the checks cannot see",
        [](bench::Board& board, const bench::RunResult& r, const auto& fault, std::string& why) {
            for (const std::string& p : board.Problems()) {
                const bool hidden = p.find("margins are off") != std::string::npos;
                if (fault && !(hidden && r.status == 0)) continue;
                why = p;
                return false;
            }
            return true;
        }};
}

bench::Invariant LeavesSafe(const SafeState& s, ReachSlot reach) {
    return {s.what, [s, reach](bench::Board& board, const bench::RunResult&, const auto&,
                               std::string& why) {
                if (s.holds(board)) return true;
                const FaultReach& r = **reach;
                if (r.Silenced()) return true;
                for (const Reached& a : r.Accesses()) {
                    if (s.decidedBy(board, a)) return true;
                }
                why = "not so at the end of the run";
                return false;
            }};
}

// ---- Flows ------------------------------------------------------------------------------------

// Whether the flash still held what it held before the run when the fault fired.
using UntouchedSlot = std::shared_ptr<bool>;

bench::SweepFlow Flow(const Engine& engine, FlowPlan plan) {
    const test::FlashTarget& t = engine.target;
    ReachSlot reach = std::make_shared<std::unique_ptr<FaultReach>>();
    UntouchedSlot untouched = std::make_shared<bool>(false);
    bench::SweepFlow flow;
    flow.makeBoard = [t, prepare = engine.prepare, before = plan.before, reach, untouched] {
        auto board = std::make_unique<bench::Board>();
        t.make(*board);
        t.load(*board, before);
        prepare(*board);
        board->Bus().SetCycleUs(kCycleUs);
        *reach = std::make_unique<FaultReach>(*board);
        *untouched = false;
        board->Bus().SetTrace([r = reach->get(), b = board.get(), t, before, untouched,
                               fired = size_t{0}](const bench::PortEvent& e) mutable {
            r->See(e);
            if (b->Faults().Fired() == fired) return;
            fired = b->Faults().Fired();
            *untouched = t.contents(*b) == before;
        });
        return board;
    };
    std::vector<std::string> args{"zelflash"};
    args.insert(args.end(), t.args.begin(), t.args.end());
    args.insert(args.end(), plan.words.begin(), plan.words.end());
    flow.run = [args, beforeRun = plan.beforeRun](bench::Board& board) {
        if (beforeRun) beforeRun();
        return bench::RunProgram(board, ZelflashMain, args);
    };
    flow.invariants = {bench::NoHang(), test::OutcomeRight(plan.correct),
                       NoTimeAfterFailure(), NoHiddenProblem()};
    for (const SafeState& s : engine.safe)
        flow.invariants.push_back(LeavesSafe(s, reach));
    for (bench::Invariant& inv : plan.more)
        flow.invariants.push_back(std::move(inv));
    for (const auto& excuse : plan.excuses)
        flow.excuses.push_back(excuse(reach));
    if (plan.excusable) {
        flow.excuses.push_back(
            {"kept bytes read once before the flash first changed, garbled on their way",
             {test::OutcomeRight({}).name},
             [untouched, excusable = plan.excusable](bench::Board& b, const bench::RunResult&,
                                                     const bench::Fault&, std::string&) {
                 return *untouched && excusable(b);
             }});
    }
    return flow;
}

// What the flash held before the runs: a pattern unlike every image, with no byte erased.
Bytes OldContents(const Engine& engine) {
    return test::Image(engine.target.size, 0x11);
}

// An update of `image` at `at`: status 0 only when the image is there and every sector the
// update did not touch holds what it held (an erase sent to the wrong sector loses bytes the
// verify never reads).
FlowPlan Update(const Engine& engine, const std::string& file, const Bytes& image, uint32_t at,
                std::vector<std::string> words) {
    test::WriteBytes(file, image);
    const Bytes before = OldContents(engine);
    const test::FlashTarget& t = engine.target;
    const uint32_t len = static_cast<uint32_t>(image.size());
    // Every byte outside the region as it was, those of its sectors too.
    auto correct = [t, before, image, at, len](bench::Board& board) {
        const Bytes now = t.contents(board);
        if (Slice(now, at, len) != image) return false;
        return std::equal(now.begin(), now.begin() + at, before.begin()) &&
               std::equal(now.begin() + at + len, now.end(), before.begin() + at + len);
    };
    // The bytes of the region's sectors outside it are read once before the erase.
    auto excusable = [t, before, image, at, len](bench::Board& board) {
        const Bytes now = t.contents(board);
        if (Slice(now, at, len) != image) return false;
        const uint32_t first = at / t.sector * t.sector;
        const uint32_t end = (at + len + t.sector - 1) / t.sector * t.sector;
        return std::equal(now.begin(), now.begin() + first, before.begin()) &&
               std::equal(now.begin() + end, now.end(), before.begin() + end);
    };
    return {before, std::move(words), correct, {}, {}, {}, excusable};
}

constexpr uint32_t kShortLen = 16;

FlowPlan ShortUpdate(const Engine& engine, const std::string& file) {
    const uint32_t at = engine.shortAt;
    const Bytes image = test::Image(kShortLen, 0x5A);
    return Update(engine, file, image, at, {"/w0", file, Hex(at), Hex(at + kShortLen - 1), "/v"});
}

FlowPlan WholeUpdate(const Engine& engine, const std::string& file) {
    return Update(engine, file, test::Image(engine.target.size, 0x5A), 0, {"/w", file, "/v"});
}

// A verify of a flash that holds the image but for its last byte, in a bit neither a garbled
// read (mask 0x01 or 0x02) nor a lost one (0xFF) can put right: every run must fail, and a
// compare that skips a byte shows at once.
FlowPlan ShortVerify(const Engine& engine, const std::string& file) {
    const uint32_t at = engine.shortAt;
    const Bytes image = test::Image(kShortLen, 0x5A);
    test::WriteBytes(file, image);
    Bytes before = OldContents(engine);
    std::copy(image.begin(), image.end(), before.begin() + at);
    before[at + kShortLen - 1] ^= 0x10;
    EXPECT_NE(image.back(), 0xFF);
    const test::FlashTarget& t = engine.target;
    auto correct = [t, image, at](bench::Board& board) {
        return Slice(t.contents(board), at, kShortLen) == image;
    };
    return {before, {"/v0", file, Hex(at), Hex(at + kShortLen - 1)}, correct, {}, {}, {}};
}

// A dump: status 0 only when the file holds what the flash holds, but for a data byte the one
// read of it could not see lost or garbled (excused and counted); a failed dump leaves neither
// the file nor the one it is written to first.
FlowPlan ShortDump(const Engine& engine, const std::string& path) {
    const uint32_t at = engine.dumpAt;
    const test::FlashTarget& t = engine.target;
    auto fresh = [path] { return !bench::NewFilesLeftBeside(path).empty(); };
    auto correct = [t, at, path, fresh](bench::Board& board) {
        return Exists(path) && !fresh() &&
               test::ReadBytes(path) == Slice(t.contents(board), at, kShortLen);
    };
    bench::Invariant nothingLeft{
        "a failed dump leaves no file",
        [path, fresh](bench::Board&, const bench::RunResult& r, const auto&, std::string& why) {
            if (r.status == 0 || (!Exists(path) && !fresh())) return true;
            why = Exists(path) ? path + " is there" : "a new file is there";
            return false;
        }};
    auto clear = [path] {
        std::filesystem::remove(path);
        for (const std::string& left : bench::NewFilesLeftBeside(path))
            std::filesystem::remove(left);
    };
    auto unseen = test::UnseenByOneRead(path, [t, at](bench::Board& board) {
        return Slice(t.contents(board), at, kShortLen);
    });
    return {OldContents(engine),
            {"/d0", path, Hex(at), Hex(at + kShortLen - 1)},
            correct,
            {nothingLeft},
            clear,
            unseen};
}

// ---- Sweeps -----------------------------------------------------------------------------------

// The short runs: every fault at every step.
constexpr SweepPlan kEveryStep{0, 10, true, kBoundedWaitOps + 1000};

// The whole-flash runs at six steps of each class, spread from the first to the last: the
// connection, the erase and program of the chunks, the verify, the end (on the embedded flash the
// update makes a twentieth of the reads, its ready polls and timing values, so its reads are
// sampled in the verify only). Every kind of step they make is one a short run sweeps; what they
// add is a fault deep in the flash: high addresses, later banks, sectors and timing frames. The
// busy-bit misreads are left to the short runs.
constexpr SweepPlan kSampled{6, 2, false, kBoundedWaitOps + 1000};
constexpr uint64_t kSampledRuns = 2 * kSampled.maxSteps * 3;  // lost, silent, garbled

enum class EngineKind { Spi, Embedded };

Engine MakeEngine(EngineKind kind) {
    return kind == EngineKind::Spi ? SpiEngine() : EmbeddedEngine();
}

void PrintTo(EngineKind kind, std::ostream* os) {
    *os << MakeEngine(kind).name;
}

class FaultSweep : public ::testing::TestWithParam<EngineKind> {
  protected:
    void SetUp() override {
        engine_ = MakeEngine(GetParam());
    }
    void TearDown() override {
        for (const std::string& path : paths_) {
            std::filesystem::remove(path);
            for (const std::string& left : bench::NewFilesLeftBeside(path))
                std::filesystem::remove(left);
        }
        std::error_code notEmpty;
        std::filesystem::remove(SweepFolder(), notEmpty);
    }
    std::string Path(const std::string& name) {
        paths_.push_back(TempPath(std::string(engine_.name) + "_" + name));
        return paths_.back();
    }
    void Ran(uint64_t runs, uint64_t atLeast) {
        RecordProperty("faulted_runs", std::to_string(runs));
        if (!bench::SweepsSampled()) {
            EXPECT_GE(runs, atLeast);
        }
    }

    Engine engine_{};

  private:
    std::vector<std::string> paths_;
};

TEST_P(FaultSweep, ShortUpdateAtEveryStep) {
    SweepPlan plan = kEveryStep;
    plan.maxSteps = engine_.shortUpdateSteps;
    Ran(Sweep(Flow(engine_, ShortUpdate(engine_, Path("update.bin"))), plan, 0), 300);
}

TEST_P(FaultSweep, ShortVerifyAtEveryStep) {
    Ran(Sweep(Flow(engine_, ShortVerify(engine_, Path("verify.bin"))), kEveryStep, 1), 300);
}

TEST_P(FaultSweep, ShortDumpAtEveryStep) {
    Ran(Sweep(Flow(engine_, ShortDump(engine_, Path("dump.bin"))), kEveryStep, 0), 300);
}

TEST_P(FaultSweep, WholeUpdateAtSampledSteps) {
    Ran(Sweep(Flow(engine_, WholeUpdate(engine_, Path("whole.bin"))), kSampled, 0), kSampledRuns);
}

INSTANTIATE_TEST_SUITE_P(Zelflash, FaultSweep,
                         ::testing::Values(EngineKind::Spi, EngineKind::Embedded),
                         [](const ::testing::TestParamInfo<EngineKind>& param) {
                             return std::string(MakeEngine(param.param).name);
                         });

}  // namespace
