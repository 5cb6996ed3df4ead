// kavrin over the Vux debug interface under faults, on bench boards: USB bytes either way
// corrupted or lost, the adapter unplugged, the target gone silent, answering "not ready" for
// ever or acknowledging too late for its data, at every step of short flows and at sampled steps of whole saves. Whatever the fault, a
// run ends with status 0 only when it did its whole job, a failure says why, a saved file never
// holds a page built from bad bytes unless the page says so (or a byte garbled where no read can
// see it put them there: such runs are counted as excused), and the EC is left as it was found:
// the 8051 running and, on 4F8x and 4F9x over I2C, bit 0 of 0x1437 clear again unless the link
// was cut before the tool could clear it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/left_files.h"
#include "bench/harness/program_run.h"
#include "bench/harness/vux_adapter_board.h"
#include "console/kavrin_main.h"
#include "tests/console/pattern_board.h"
#include "tests/console/saved_pages.h"
#include "tests/console/usb_faults.h"
#include "tests/support/temp_path.h"

namespace {

using console_test::kUsbCallMargin;
using console_test::UsbFaults;

using console_test::FileExists;
using console_test::kReg1437;
using console_test::kReg1437Value;
using console_test::kVuxLinks;
using console_test::MakeDebugBoard;
using console_test::ParseSavedPages;
using console_test::ReadWholeFile;
using console_test::SavedBlock;
using console_test::VuxLink;
using console_test::WriteWholeFile;

std::string TempPath(const std::string& name) {
    return test::TempPath("vux_sweep", name);
}

bench::RunResult RunKavrin(bench::Board& board, const VuxLink& link,
                           std::initializer_list<std::string> rest) {
    std::vector<std::string> args{"kavrin"};
    args.insert(args.end(), link.args.begin(), link.args.end());
    args.insert(args.end(), rest);
    return bench::RunProgram(board, KavrinMain, args);
}

// The link was cut under the tool: the adapter left the USB, or the target stopped answering,
// never has an answer ready any more or acknowledges too late for any read to be trusted (0x1437
// is changed only from values read back).
bool LinkCut(bench::Board& board) {
    bench::VuxAdapter adapter = bench::VuxAdapterOf(board);
    const bench::VuxTarget& target = *adapter.target;
    const bool lateReached =
        target.LateAckBytes() > 0 && target.Counters().commands >= target.LateAckFrom();
    return !adapter.chip->Plugged() || target.Silent() || target.NeverReady() || lateReached;
}

// The 8051 runs, and the link gave 0x1437 back as it found it, unless it was cut.
bench::Invariant EcLeftAsFound() {
    return {"the EC left as found",
            [](bench::Board& board, const bench::RunResult&, const auto&, std::string& why) {
                bench::VuxAdapter adapter = bench::VuxAdapterOf(board);
                if (adapter.target->Halted()) {
                    why = "the 8051 is left halted";
                    return false;
                }
                const uint8_t reg = board.Ec().Peek(kReg1437);
                if (reg == kReg1437Value || LinkCut(board)) return true;
                why = "0x1437 holds " + std::to_string(reg);
                return false;
            }};
}

// ---- Saving all pages ---------------------------------------------------------------------------

// A byte of a saved file that is not the clean run's.
struct Differing {
    size_t page;  // its block's place in the file
    uint32_t addr;
    uint8_t clean;
    uint8_t saved;
};

// The bytes in which the file's blocks differ from those of the clean run's file (a block of
// "??" differs in none when `unreadAllowed`); none, with `why`, when its blocks are not the
// clean file's pages or not whole. The clean file itself is checked against index I/O's pages
// and the interface's spaces by the debug interface's tests.
std::optional<std::vector<Differing>> Differences(const std::string& text,
                                                  const std::vector<SavedBlock>& clean,
                                                  bool unreadAllowed, std::string& why) {
    auto blocks = ParseSavedPages(text, &why);
    if (!blocks) return std::nullopt;
    if (blocks->size() != clean.size()) {
        why = std::to_string(blocks->size()) + " blocks for " + std::to_string(clean.size());
        return std::nullopt;
    }
    std::vector<Differing> differing;
    for (size_t i = 0; i < clean.size(); ++i) {
        const SavedBlock& block = (*blocks)[i];
        if (block.name != clean[i].name) {
            why = "block " + block.name + " where " + clean[i].name + " belongs";
            return std::nullopt;
        }
        if (unreadAllowed && block.Unread()) continue;
        auto bytes = block.Bytes();
        auto cleanBytes = clean[i].Bytes();
        if (!bytes || !cleanBytes || bytes->size() != cleanBytes->size()) {
            why = "block " + block.name + " is not whole";
            return std::nullopt;
        }
        for (size_t at = 0; at < bytes->size(); ++at) {
            if ((*bytes)[at] == (*cleanBytes)[at]) continue;
            const uint32_t addr = clean[i].rows.front().addr + static_cast<uint32_t>(at);
            differing.push_back({i, addr, (*cleanBytes)[at], (*bytes)[at]});
        }
    }
    return differing;
}

// Whether the file's blocks are those of the clean run's file, each of them or (when
// `unreadAllowed`) a block of "??" in its place.
bool BlocksAsClean(const std::string& text, const std::vector<SavedBlock>& clean,
                   bool unreadAllowed, std::string& why) {
    auto differing = Differences(text, clean, unreadAllowed, why);
    if (!differing) return false;
    if (differing->empty()) return true;
    char line[96];
    std::snprintf(line, sizeof line, "%zu bytes are not the chip's, the first %02X at %X for %02X",
                  differing->size(), differing->front().saved, differing->front().addr,
                  differing->front().clean);
    why = line;
    if (differing->size() > 1) why += ", the last at " + std::to_string(differing->back().addr);
    return false;
}

// The clean run's file, read by the first run checked (the clean one): the sweep's reference.
using CleanFile = std::shared_ptr<std::optional<std::vector<SavedBlock>>>;

// The invariants of a save against the clean run's file.
std::vector<bench::Invariant> SaveInvariants(const std::string& path, CleanFile clean) {
    auto holds = [path, clean](bool unreadAllowed, std::string& why) {
        const std::string text = ReadWholeFile(path);
        if (!*clean) {
            *clean = ParseSavedPages(text, &why);
            return clean->has_value() && !(*clean)->empty();
        }
        return BlocksAsClean(text, **clean, unreadAllowed, why);
    };
    bench::Invariant noHiddenBadPage{
        "no page from bad bytes without saying so",
        [path, holds](bench::Board&, const bench::RunResult&, const auto&, std::string& why) {
            return !FileExists(path) || holds(true, why);
        }};
    bench::Invariant nothingHalfWritten{
        "no new file left",
        [path](bench::Board&, const bench::RunResult&, const auto&, std::string&) {
            return bench::NewFilesLeftBeside(path).empty();
        }};
    auto holdsTheChip = [path, holds](bench::Board&, const bench::RunResult&) {
        std::string why;
        return FileExists(path) && holds(false, why);
    };
    return {bench::NoHang(), bench::SuccessOnlyIf("the file holds the chip", holdsTheChip),
            bench::FailureSaysWhyInALineOfItsOwn("Save to"),
            noHiddenBadPage, nothingHalfWritten, EcLeftAsFound()};
}

// What a save cannot see: the interface answers a read's data bytes without a check of their
// own, so a data byte garbled on its way in, or an address or clock garbled on its way out, comes
// back as a wrong byte, or as one transaction's bytes from elsewhere, that one read takes as the
// chip's. A file is excused when the fault garbled a byte and every byte that differs from the
// clean file lies in one page, the reach of the transaction that byte was part of.
bool OnlyOneTransactionDiffers(const std::string& path, const CleanFile& clean,
                               const bench::Fault& fault, std::string& what) {
    if (fault.action != bench::FaultAction::Corrupt || !*clean) return false;
    auto differing = Differences(ReadWholeFile(path), **clean, true, what);
    if (!differing || differing->empty()) return false;
    const size_t page = differing->front().page;
    for (const Differing& d : *differing) {
        if (d.page != page) return false;
    }
    what = std::to_string(differing->size()) + " bytes of page " + (**clean)[page].name +
           " as the garbled transaction gave them";
    return true;
}

bench::SweepFlow SaveFlow(uint16_t chipId, const VuxLink& link, const std::string& path) {
    CleanFile clean = std::make_shared<std::optional<std::vector<SavedBlock>>>();
    bench::SweepFlow flow;
    flow.makeBoard = [chipId, &link] { return MakeDebugBoard(chipId, link.bus); };
    flow.run = [&link, path](bench::Board& board) {
        std::filesystem::remove(path);
        return RunKavrin(board, link, {"/s", path});
    };
    flow.invariants = SaveInvariants(path, clean);
    flow.excuses = {{"one garbled transaction's bytes saved as it gave them",
                     {"status 0 only if the file holds the chip",
                      "no page from bad bytes without saying so"},
                     [path, clean](bench::Board&, const bench::RunResult&, const bench::Fault& fault,
                                   std::string& what) {
                         return OnlyOneTransactionDiffers(path, clean, fault, what);
                     }}};
    return flow;
}

// ---- Scripts ----------------------------------------------------------------------------------

// Every change is followed by a wait for its whole result, so that a lost or misdirected write,
// or a garbled or misdirected read in a read-modify-write, times the wait out and stops the
// script. (A read's printed byte is the one thing the framing cannot vouch for: `r` stays out of
// it.) 0xFD10 is one of a 4F85's slow registers.
const uint8_t kFd10After = console_test::PatternByte(0xFD10) | 0x81;

std::string CheckedScript() {
    char text[160];
    std::snprintf(text, sizeof text,
                  "w 1410 a5\n"
                  "wait 1410 ff a5 200\n"
                  "or fd10 81\n"
                  "wait fd10 ff %02x 200\n"
                  "and 1410 0f\n"
                  "wait 1410 ff 05 200\n"
                  "echo done\n",
                  kFd10After);
    return text;
}

bench::SweepFlow ScriptFlow(const VuxLink& link, const std::string& path) {
    bench::SweepFlow flow;
    flow.makeBoard = [&link] { return MakeDebugBoard(0x4F85, link.bus); };
    flow.run = [&link, path](bench::Board& board) { return RunKavrin(board, link, {"/sh", path}); };
    // A step that failed and was tried again may have said so, before or after the script's
    // own line.
    auto ranWhole = [](bench::Board& board, const bench::RunResult& result) {
        const std::string& out = result.output;
        return board.Ec().Peek(0x1410) == 0x05 && board.Ec().Peek(0xFD10) == kFd10After &&
               ("\n" + out).find("\ndone\n") != std::string::npos;
    };
    flow.invariants = {bench::NoHang(), bench::SuccessOnlyIf("the script ran whole", ranWhole),
                       bench::FailureSaysWhyInALineOfItsOwn("done"), EcLeftAsFound()};
    return flow;
}

// ---- Sweeps -------------------------------------------------------------------------------------

// The target going silent at an EC read or write it makes.
bench::SweepConfig SilentTarget(uint64_t maxSteps) {
    bench::SweepConfig config;
    config.classes = {bench::OpClass::EcRead, bench::OpClass::EcWrite};
    config.actions = {bench::FaultAction::StopAnswering};
    config.budgetMargin = kUsbCallMargin;
    config.maxSteps = maxSteps;
    return config;
}

// The target answering 0x5F for ever from its `nth` command on, at every (or `maxSteps` sampled)
// of the clean run's commands.
bench::SweepReport NeverReadySweep(const bench::SweepFlow& flow, uint64_t maxSteps) {
    bench::PlantedSweep sweep;
    sweep.count = [](bench::Board& clean) {
        return bench::VuxAdapterOf(clean).target->Counters().commands;
    };
    sweep.plant = [](bench::Board& board, uint64_t step) {
        bench::VuxAdapterOf(board).target->SetNeverReadyFrom(step);
    };
    sweep.describe = [](uint64_t step) {
        return "never ready from command " + std::to_string(step);
    };
    bench::SweepConfig config;
    config.maxSteps = maxSteps;
    config.budgetMargin = kUsbCallMargin;
    return bench::RunPlantedSweep(flow, sweep, config);
}

// The target's ACK late, from its `nth` command on, at every (or `maxSteps` sampled) of the clean
// run's commands: by as many bytes as put the 0x50 last in a plain read's field, so that no data
// byte follows it (SPI: the four bytes the measured window clocks behind it; I2C: the one byte of
// data behind the acknowledge byte).
bench::SweepReport LateAckSweep(const bench::SweepFlow& flow, bench::VuxBus bus,
                                uint64_t maxSteps) {
    const uint32_t late = bus == bench::VuxBus::Spi ? 4 : 1;
    bench::PlantedSweep sweep;
    sweep.count = [](bench::Board& clean) {
        return bench::VuxAdapterOf(clean).target->Counters().commands;
    };
    sweep.plant = [late](bench::Board& board, uint64_t step) {
        bench::VuxAdapterOf(board).target->SetLateAck(late, step);
    };
    sweep.describe = [late](uint64_t step) {
        return "ACK " + std::to_string(late) + " bytes late from command " + std::to_string(step);
    };
    bench::SweepConfig config;
    config.maxSteps = maxSteps;
    config.budgetMargin = kUsbCallMargin;
    return bench::RunPlantedSweep(flow, sweep, config);
}

// How deep each sweep goes: steps per USB class (0: every one) and per target fault kind. The
// default build samples; the long build (VUX_SWEEP_LONG) goes further.
struct Depth {
    uint64_t usb;
    uint64_t target;
};

struct FlowCase {
    const char* name;
    uint16_t chipId;  // 0: the checked script on a 4F85; else a save of this chip
    const VuxLink& link;
    Depth depth;
    Depth longDepth;
};

// A flow only the long build sweeps.
constexpr uint64_t kWholeSaveOnly = UINT64_MAX;

#ifdef VUX_SWEEP_LONG
constexpr bool kLong = true;
#else
constexpr bool kLong = false;
#endif

const FlowCase kFlows[] = {
    {"ScriptOverSpi", 0, kVuxLinks[0], {0, 0}, {0, 0}},
    {"ScriptOverI2c", 0, kVuxLinks[1], {20, 0}, {200, 0}},
    {"C51SaveOverSpi", 0x0C51, kVuxLinks[0], {60, 40}, {600, 0}},
    {"C51SaveOverI2c", 0x0C51, kVuxLinks[1], {12, 12}, {60, 30}},
    {"F85SaveOverSpi", 0x4F85, kVuxLinks[0], {kWholeSaveOnly, 0}, {20, 20}},
    {"F85SaveOverI2c", 0x4F85, kVuxLinks[1], {kWholeSaveOnly, 0}, {6, 6}},
};

void PrintTo(const FlowCase& c, std::ostream* os) {
    *os << c.name;
}

class VuxFaultSweep : public ::testing::TestWithParam<FlowCase> {};

// The runs a sweep of `depth` steps per class makes at least, with `perStep` runs a step (classes
// times actions; a save makes no EC writes); a sweep of every step makes more than that of a
// short flow.
uint64_t MinRuns(uint64_t depth, uint64_t perStep) {
    return (depth ? depth : 20) * perStep;
}

// A sweep that excused runs says how many in its summary line.
void ExpectHolds(const bench::SweepReport& report, uint64_t minRuns) {
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    if (!bench::SweepsSampled()) {
        EXPECT_GE(report.runs, minRuns) << report.Summary();
    }
    if (!report.excused.empty()) std::printf("%s", report.Summary(0).c_str());
}

// USB faults, the target going silent at an EC access, and the target never ready from a
// command on, each at every step or at sampled ones.
TEST_P(VuxFaultSweep, EveryFaultEndsCleanly) {
    const FlowCase& c = GetParam();
    const Depth depth = kLong ? c.longDepth : c.depth;
    const std::string path = TempPath(std::string(c.name) + ".txt");
    if (!c.chipId) WriteWholeFile(path, CheckedScript());
    const bench::SweepFlow flow =
        c.chipId ? SaveFlow(c.chipId, c.link, path) : ScriptFlow(c.link, path);
    {
        SCOPED_TRACE("USB");
        ExpectHolds(bench::RunFaultSweep(flow, UsbFaults(depth.usb)), MinRuns(depth.usb, 6));
    }
    {
        SCOPED_TRACE("silent target");
        ExpectHolds(bench::RunFaultSweep(flow, SilentTarget(depth.target)),
                    MinRuns(depth.target, 1));
    }
    {
        SCOPED_TRACE("never ready");
        ExpectHolds(NeverReadySweep(flow, depth.target), MinRuns(depth.target, 1));
    }
    {
        SCOPED_TRACE("late ACK");
        ExpectHolds(LateAckSweep(flow, c.link.bus, depth.target), MinRuns(depth.target, 1));
    }
    std::filesystem::remove(path);
}

// The flows this build sweeps.
std::vector<FlowCase> FlowsOfThisBuild() {
    std::vector<FlowCase> flows;
    for (const FlowCase& c : kFlows) {
        if (kLong || c.depth.usb != kWholeSaveOnly) flows.push_back(c);
    }
    return flows;
}

INSTANTIATE_TEST_SUITE_P(Flows, VuxFaultSweep, ::testing::ValuesIn(FlowsOfThisBuild()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
