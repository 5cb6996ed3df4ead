// zelflash updates with the power cut at sampled steps of every phase (power_cut_sweep.h), on an
// SPI flash behind a 5D10 and on a 4F85's embedded flash: a second run of the same command, on
// the flash the cut left, completes the update. The flash starts with an older image that a
// /fix update left (its UPM word 0xFFFF); the new image holds 0xFFFF at the word too, so that
// with /fix the flash equals the image once done.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/harness/power_cut_sweep.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/spi_host.h"
#include "flashtool/fixed_code_upm.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/flashtool/program_files.h"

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
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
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
    flow.work = [seen, last](bench::Board& board) {
        return KindOfLastWork(WorkOf(board), *seen, *last);
    };
    flow.afterResume = {bench::Succeeds(),
                        bench::SuccessOnlyIf("the flash holds the image",
                                             [t, after](bench::Board& b, const bench::RunResult&) {
                                                 return t.contents(b) == after;
                                             })};
    if (marker) {
        flow.afterCut.push_back(
            {"the UPM word reads FFFF only on a whole image, old or new",
             [t, before, after](bench::Board& b, const bench::RunResult&, const auto&, std::string& why) {
                 const Bytes now = t.contents(b);
                 if (UpmWord(now) != 0xFFFF || now == before || now == after) return true;
                 why = "the word reads FFFF, the flash holds neither image";
                 return false;
             }});
    }
    return flow;
}

inline bench::PowerCutReport SweepCutUpdate(const CutUpdate& u, const std::string& name,
                                            bench::PowerCutConfig config, bool marker = false) {
    const std::string file = TempPath(name);
    bench::PowerCutReport report = bench::RunPowerCutSweep(CutUpdateFlow(u, file, marker), config);
    std::remove(file.c_str());
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    ::testing::Test::RecordProperty("cut_runs", std::to_string(report.runs));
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
