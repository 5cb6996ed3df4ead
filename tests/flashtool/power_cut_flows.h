// zelflash updates with the power cut at sampled steps of every phase (power_cut_sweep.h), on an
// SPI flash behind a 5D10 and on a 4F85's embedded flash: a second run of the same command, on
// the flash the cut left, completes the update. The flash starts with an older image that a
// /fix update left (its UPM word 0xFFFF); the new image holds 0xFFFF at the word too, so that
// with /fix the flash equals the image once done.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/harness/power_cut_sweep.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/spi_host.h"
#include "flashtool/fixed_code_upm.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/flashtool/program_files.h"
#include "tests/support/byte_files.h"

namespace test {

using Bytes = std::vector<uint8_t>;

// What the flash last did: 0 nothing yet, 1 erase, 2 program, 3 read.
struct FlashWork {
    uint64_t erases, programs, reads;
};

inline int KindOfLastWork(const FlashWork& now, FlashWork& seen, int& last) {
    if (now.erases != seen.erases) last = 1;
    if (now.programs != seen.programs) last = 2;
    if (now.reads != seen.reads) last = 3;
    seen = now;
    return last;
}

inline FlashWork WorkOf(bench::Board& board) {
    if (auto* host = board.Ec().FindRegisters<bench::SpiHost>()) {
        const bench::SpiFlashCounters& c = host->Flash()->Counters();
        return {c.sectorErases + c.chipErases, c.pagePrograms + c.bytePrograms + c.aaiUnits,
                c.reads};
    }
    const bench::EbdFlashCounters c = board.Ec().FindRegisters<bench::EbdFlashController>()->Counters();
    return {c.pagesErased + c.chipErases, c.pagePrograms + c.bytePrograms,
            c.arrayReads + c.windowReads};
}

// The bytes the flash's erase or program just begun reaches, as its log tells: the SPI part's
// last transaction (an AAI unit after the first names no address and reaches nothing known), the
// embedded flash's last line.
struct FlashReach {
    uint32_t first = 1, last = 0;  // empty
    bool Covers(uint32_t addr) const { return first <= addr && addr <= last; }
};

inline FlashReach ReachOfLastWork(bench::Board& board, bool erase) {
    if (auto* host = board.Ec().FindRegisters<bench::SpiHost>()) {
        const bench::SpiTransaction& t = host->Flash()->Log().back();
        if (!t.address) return erase ? FlashReach{0, UINT32_MAX} : FlashReach{};  // chip erase
        if (!erase) {
            return t.bytesIn ? FlashReach{*t.address, *t.address + t.bytesIn - 1} : FlashReach{};
        }
        constexpr uint32_t kSector = bench::SpiFlash::kSectorSize;
        const uint32_t sector = *t.address / kSector * kSector;
        return {sector, sector + kSector - 1};
    }
    const std::string& line = board.Ec().FindRegisters<bench::EbdFlashController>()->Log().back();
    if (line == "chip erase") return {0, UINT32_MAX};
    unsigned first = 0, last = 0;
    const int n = std::sscanf(line.c_str(), "%*s %*s %x-%x", &first, &last);
    if (n == 2) return {first, last};
    if (n == 1 && erase) return {first, first + bench::EbdFlashController::kPageStride - 1};
    return {};
}

// The UPM word as the flash's cells hold it now.
inline uint16_t UpmWordNow(bench::Board& board) {
    if (auto* host = board.Ec().FindRegisters<bench::SpiHost>()) {
        const Bytes& cells = host->Flash()->Contents();
        return static_cast<uint16_t>(cells[kUpmOffset] | cells[kUpmOffset + 1] << 8);
    }
    const bench::EbdFlashArray& a = board.Ec().FindRegisters<bench::EbdFlashController>()->Array();
    return static_cast<uint16_t>(a.At(kUpmOffset) | a.At(kUpmOffset + 1) << 8);
}

// Where in the clean run a cut leaves the UPM word reading FFFF, as an erased flash reads, over a
// flash that holds neither image, with nothing the tool could do about it, by its steps (port
// operations): while the update's erase of the sector that holds the word at AAAA is under way,
// and in the program of the word that must follow it; and in the FFFF step, from its erase to the
// end of its write (up to the first read after it: the read-back).
class UpmWindows {
  public:
    // After each step of the clean run, with what the flash has done so far.
    void Step(bench::Board& board, const FlashWork& now) {
        ++step_;
        if (now.erases != seen_.erases) Began(board, true);
        if (now.programs != seen_.programs) Began(board, false);
        if (now.reads != seen_.reads && lastWordErase_ && !readAfter_) readAfter_ = step_;
        seen_ = now;
        word_ = UpmWordNow(board);
        const bool erased = last_.erase && last_.word;
        const bool wordAfterErase = !last_.erase && last_.word && before_.erase && before_.word;
        if (erased || wordAfterErase) Open();
    }
    bool InWordErase(uint64_t step) const {
        return std::any_of(erased_.begin(), erased_.end(),
                           [step](const auto& w) { return w.first <= step && step <= w.second; });
    }
    bool InDoneStep(uint64_t step) const {
        return lastWordErase_ && lastWordErase_ <= step && (!readAfter_ || step < readAfter_);
    }

  private:
    struct Work {
        bool erase = false;
        bool word = false;  // it reaches the word (an erase: one that clears AAAA)
    };
    void Began(bench::Board& board, bool erase) {
        const FlashReach reach = ReachOfLastWork(board, erase);
        const bool reaches = reach.Covers(kUpmOffset) || reach.Covers(kUpmOffset + 1);
        before_ = last_;
        last_ = {erase, reaches && (!erase || word_ == kUpmInProgress)};
        if (!erase || !reaches) return;
        lastWordErase_ = step_;
        readAfter_ = 0;
    }
    void Open() {
        if (!erased_.empty() && erased_.back().second + 1 == step_) {
            erased_.back().second = step_;
        } else {
            erased_.push_back({step_, step_});
        }
    }
    uint64_t step_ = 0;
    FlashWork seen_{0, 0, 0};
    uint16_t word_ = 0;  // after the step before
    Work last_, before_;
    std::vector<std::pair<uint64_t, uint64_t>> erased_;  // steps, first and last
    uint64_t lastWordErase_ = 0;
    uint64_t readAfter_ = 0;
};

inline uint16_t UpmWord(const Bytes& flash) {
    return static_cast<uint16_t>(flash[kUpmOffset] | flash[kUpmOffset + 1] << 8);
}

inline Bytes WithDoneWord(Bytes image) {
    image[kUpmOffset] = image[kUpmOffset + 1] = 0xFF;
    return image;
}

struct CutUpdate {
    FlashTarget target;
    uint32_t length;  // bytes of the image from address 0
    bool fix;         // with /fix
};

// The sweep's flow for one update; `marker` adds the check of the UPM word after every cut.
inline bench::PowerCutFlow CutUpdateFlow(const CutUpdate& u, const std::string& file, bool marker) {
    const FlashTarget& t = u.target;
    const Bytes before = WithDoneWord(Image(t.size, 0x11));
    Bytes after = before;
    const Bytes image = WithDoneWord(Image(u.length, 0x5A));
    std::copy(image.begin(), image.end(), after.begin());
    WriteBytes(file, image);
    std::vector<std::string> words;
    if (u.fix) words.push_back("/fix");
    if (u.length == t.size) {
        words.insert(words.end(), {"/w", file, "/v"});
    } else {
        char end[16];
        std::snprintf(end, sizeof end, "%X", u.length - 1);
        words.insert(words.end(), {"/w0", file, "0", end, "/v"});
    }
    bench::PowerCutFlow flow;
    flow.makeBoard = [t, before] {
        auto board = std::make_unique<bench::Board>();
        t.make(*board);
        t.load(*board, before);
        return board;
    };
    flow.run = [t, words](bench::Board& board) { return RunOn(board, t, words); };
    flow.carry = [t](bench::Board& cut, bench::Board& next) { t.load(next, t.contents(cut)); };
    auto seen = std::make_shared<FlashWork>(FlashWork{0, 0, 0});
    auto last = std::make_shared<int>(0);
    auto windows = std::make_shared<UpmWindows>();
    flow.work = [seen, last, windows, marker](bench::Board& board) {
        const FlashWork now = WorkOf(board);
        if (marker) windows->Step(board, now);
        return KindOfLastWork(now, *seen, *last);
    };
    flow.afterResume = {bench::Succeeds(),
                        bench::SuccessOnlyIf("the flash holds the image",
                                             [t, after](bench::Board& b, const bench::RunResult&) {
                                                 return t.contents(b) == after;
                                             })};
    if (!marker) return flow;
    const std::string onlyWhole = "the UPM word reads FFFF only on a whole image, old or new";
    flow.afterCut.push_back(
        {onlyWhole,
         [t, before, after](bench::Board& b, const bench::RunResult&, const auto&, std::string& why) {
             const Bytes now = t.contents(b);
             if (UpmWord(now) != 0xFFFF || now == before || now == after) return true;
             why = "the word reads FFFF, the flash holds neither image";
             return false;
         }});
    // 0xFFFF, "done", is also what an erase leaves.
    flow.excuses = {
        {"a cut in the FFFF step, from its erase to the end of its write", onlyWhole,
         [windows](bench::Board&, const bench::RunResult&, uint64_t step) {
             return windows->InDoneStep(step);
         }},
        {"a cut in the update's erase of the sector that holds the AAAA word, or in the program of "
         "the word right after it",
         onlyWhole,
         [windows](bench::Board&, const bench::RunResult&, uint64_t step) {
             return windows->InWordErase(step);
         }},
    };
    return flow;
}

inline bench::PowerCutReport SweepCutUpdate(const CutUpdate& u, const std::string& name,
                                            bench::PowerCutConfig config, bool marker = false) {
    const std::string file = TempPath(name);
    bench::PowerCutReport report = bench::RunPowerCutSweep(CutUpdateFlow(u, file, marker), config);
    std::remove(file.c_str());
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    ::testing::Test::RecordProperty("cut_runs", std::to_string(report.runs));
    if (!marker) return report;
    ::testing::Test::RecordProperty("excused_runs", std::to_string(report.Excused()));
    if (report.Excused()) std::printf("%s", report.Summary(0).c_str());
    return report;
}

inline FlashTarget Named(const std::vector<FlashTarget>& targets, const std::string& name) {
    for (const FlashTarget& t : targets) {
        if (t.name == name) return t;
    }
    ADD_FAILURE() << "no bench target " << name;
    return targets.front();
}

}  // namespace test
