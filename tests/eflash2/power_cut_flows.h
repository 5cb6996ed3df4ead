// gorvi updates with the power cut at sampled steps of every phase (power_cut_sweep.h): the
// hand-shake, each block's erase, blank check, program and verify. A second run of the same
// command on what the cut left in the eflash completes the update.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/power_cut_sweep.h"
#include "bench/models/second_vendor_ec.h"
#include "eflash2/gorvi_main.h"
#include "gorvi_bench.h"
#include "tests/support/byte_files.h"

namespace gorvi_test {

// A quick EC, so that a run is few port operations; the eflash keeps its typical times.
inline std::unique_ptr<bench::Board> QuickEcBoard(const std::vector<uint8_t>& contents) {
    auto board = std::make_unique<bench::Board>();
    auto* ec = bench::AddSecondVendorEc(*board, bench::EflashModel::k128K);
    ec->Times().takeUs = 1;
    ec->Times().replyUs = 1;
    ec->Eflash().Load(0, contents);
    return board;
}

inline bench::EflashModel& EflashOf(bench::Board& board) {
    return board.Find<bench::SecondVendorEc>()->Eflash();
}

// The kind of work the eflash did last: 0 nothing yet, 1 erase, 2 program, 3 read.
inline bench::PowerCutFlow CutUpdateFlow(uint32_t length, const std::string& file) {
    const std::vector<uint8_t> before = TestImage(bench::EflashModel::k128K, 7);
    const std::vector<uint8_t> image = TestImage(length, 1);
    std::vector<uint8_t> after = before;
    std::copy(image.begin(), image.end(), after.begin());
    test::WriteBytes(file, image);
    bench::PowerCutFlow flow;
    flow.makeBoard = [before] { return QuickEcBoard(before); };
    flow.run = [file](bench::Board& board) {
        return bench::RunProgram(board, GorviMain, {"gorvi", "/u", file});
    };
    flow.carry = [](bench::Board& cut, bench::Board& next) {
        EflashOf(next).Load(0, EflashOf(cut).Contents());
    };
    struct Seen {
        uint64_t erases = 0, programs = 0, reads = 0;
        int last = 0;
    };
    auto seen = std::make_shared<Seen>();
    flow.work = [seen](bench::Board& board) {
        const bench::EflashModel::Counters& c = EflashOf(board).Count();
        if (c.erases != seen->erases) seen->last = 1;
        if (c.wordPrograms != seen->programs) seen->last = 2;
        if (c.bytesRead != seen->reads) seen->last = 3;
        *seen = {c.erases, c.wordPrograms, c.bytesRead, seen->last};
        return seen->last;
    };
    flow.afterResume = {bench::Succeeds(),
                        bench::SuccessOnlyIf("the eflash holds the image",
                                             [after](bench::Board& b, const bench::RunResult& r) {
                                                 return EflashOf(b).Contents() == after &&
                                                        r.output.find("sucessfully") !=
                                                            std::string::npos;
                                             })};
    return flow;
}

inline bench::PowerCutReport SweepCutUpdate(uint32_t length, const std::string& file,
                                            bench::PowerCutConfig config) {
    bench::PowerCutReport report = bench::RunPowerCutSweep(CutUpdateFlow(length, file), config);
    std::remove(file.c_str());
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    ::testing::Test::RecordProperty("cut_runs", std::to_string(report.runs));
    return report;
}

}  // namespace gorvi_test
