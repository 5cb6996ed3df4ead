// The machine the adapter tests run on: a bench board's virtual clock, captured output and the
// scripted FTDI devices, all put back when a test ends. Adapters are made inside the tests, so
// they go away (and close their handles) while the scripted devices are still installed.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "bench/harness/board.h"
#include "bench/harness/output_capture.h"
#include "tests/debugif/scripted_ftdi.h"

namespace ftditest {

// A case's name as a test name: letters and digits, the rest turned into '_'.
inline std::string CaseName(const char* name) {
    std::string out(name);
    for (char& ch : out)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return out;
}

class FtdiTest : public ::testing::Test {
  protected:
    FtdiTest() : ftdi(board.Clock()) { board.Install(); }

    // Opens `adapter` on a single attached board of `type`; the record starts afresh after it.
    template <class Adapter>
    void OpenOn(Adapter& adapter, uint32_t type) {
        ftdi.devices = {{"Tamsel Probe A", "TP0001A", type}};
        ASSERT_EQ(adapter.Open(nullptr), 1) << output.Text();
        ftdi.writes.clear();
        ftdi.log.clear();
        output.Clear();
    }

    // A fresh start for the next case of a table: no devices, no script, nothing recorded.
    void Fresh() {
        ftdi.Reset();
        output.Clear();
    }

    uint64_t NowMs() { return board.Clock().NowUs() / 1000; }

    bench::Board board;
    bench::OutputCapture output;
    ScriptedFtdi ftdi;
};

}  // namespace ftditest
