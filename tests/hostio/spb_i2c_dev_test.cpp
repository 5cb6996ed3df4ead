// Linux's /spb on bench boards: the EC's SMBus device through a host SMBus adapter's i2c-dev
// node. A save equals the same EC's save over its index window; each register-access command goes
// out as the SMBus transaction carrying exactly its bytes; what cannot or must not be used is
// refused before anything goes on the bus, with the cause; and under SMBus faults no run claims a
// success it did not have.
#include "hostio/spb_i2c_dev.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/board_catalog.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/output_capture.h"
#include "bench/harness/program_run.h"
#include "bench/models/smbd_device.h"
#include "console/kavrin_main.h"
#include "tests/console/pattern_board.h"
#include "tests/console/kavrin_runs.h"
#include "tests/console/saved_pages.h"
#include "tests/console/waited_script.h"
#include "tests/support/temp_path.h"

namespace {

using console_test::Args;
using console_test::Kavrin;
using console_test::RanWhole;
using console_test::Save;
using Lines = std::vector<std::string>;
using console_test::ReadWholeFile;

std::string TempPath(const std::string& name) {
    return test::TempPath("spb_i2c_dev", name);
}

// The EC's memory patterned, so that a byte read from the wrong place shows; its SMBus device
// stays at its address.
std::unique_ptr<bench::Board> BoardNamed(const std::string& name) {
    auto board = std::make_unique<bench::Board>();
    std::string error;
    EXPECT_TRUE(bench::AddBoardPart(*board, name, error)) << name << ": " << error;
    bench::EcChip& ec = board->Ec();
    const uint16_t smbdAdr = bench::SmbdDevice::AddressRegisterOf(ec.ChipId());
    const uint8_t adr = ec.Peek(smbdAdr);
    console_test::FillPattern(ec);
    ec.Poke(smbdAdr, adr);
    return board;
}

std::string SavedOverIndexIo(const std::string& board) {
    auto b = BoardNamed(board);
    const std::string path = TempPath("idx.txt");
    bench::RunResult run = Save(*b, {"/idx", "ff2c"}, path);
    EXPECT_EQ(run.status, 0) << run.output;
    return ReadWholeFile(path);
}

struct Design {
    const char* board;
    Args connection;
};

// A 4F85's device shares the pins of the EC's own bus 2; a 5D10's has a wire of its own.
const Design kDesigns[] = {
    {"4f85+i2cdev", {"/spb", "0"}},
    {"5d10+i2cdev=3", {"/spb", "3", "c0"}},
};

#ifndef SPB_SWEEP_LONG
TEST(SpbI2cDev, SaveEqualsTheIndexIoSave) {
    for (const Design& d : kDesigns) {
        SCOPED_TRACE(d.board);
        auto board = BoardNamed(d.board);
        const std::string path = TempPath("spb.txt");
        bench::RunResult run = Save(*board, d.connection, path);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ReadWholeFile(path), SavedOverIndexIo(d.board));
        EXPECT_EQ(board->Problems(), Lines{});
    }
}

// The wire's transactions, as the trace shows them without their times.
class WireLog {
  public:
    explicit WireLog(bench::SmbusSegment& wire) {
        wire.SetTrace([this](const bench::SmbusEvent& e) {
            const std::string line = bench::FormatSmbusEvent(e);
            lines.push_back(line.substr(line.find(" smbus ") + 1));
        });
    }
    Lines lines;
};

TEST(SpbI2cDev, EachCommandIsTheTransactionOfItsBytes) {
    struct Case {
        const char* name;
        bool write;
        uint16_t addr;
        int32_t len;
        Lines wire;
    };
    const std::string a5x32 = [] {
        std::string text;
        for (int i = 0; i < 32; ++i)
            text += " a5";
        return text;
    }();
    const Case cases[] = {
        {"read 1", false, 0x1234, 1,
         {"smbus 4 write-word c0 cmd 00 2 bytes 12 34 ok", "smbus 4 read-byte c0 cmd 81 1 bytes 11 ok"}},
        {"read 2", false, 0x1234, 2,
         {"smbus 4 write-word c0 cmd 00 2 bytes 12 34 ok",
          "smbus 4 read-word c0 cmd 82 2 bytes 11 22 ok"}},
        {"read 3", false, 0x1234, 3,
         {"smbus 4 write-word c0 cmd 00 2 bytes 12 34 ok",
          "smbus 4 read-block c0 cmd 83 3 bytes 11 22 33 ok"}},
        {"read 0", false, 0x1234, 0, {"smbus 4 write-word c0 cmd 00 2 bytes 12 34 ok"}},
        {"write 1", true, 0x0100, 1,
         {"smbus 4 write-word c0 cmd 00 2 bytes 01 00 ok",
          "smbus 4 write-block c0 cmd 03 1 bytes a5 ok"}},
        {"write 33", true, 0x0100, 33,
         {"smbus 4 write-word c0 cmd 00 2 bytes 01 00 ok",
          "smbus 4 write-block c0 cmd 03 32 bytes" + a5x32 + " ok",
          "smbus 4 write-block c0 cmd 03 1 bytes a5 ok"}},
    };
    auto board = BoardNamed("5d10+i2cdev");
    board->Ec().Poke(0x1234, 0x11);
    board->Ec().Poke(0x1235, 0x22);
    board->Ec().Poke(0x1236, 0x33);
    board->Install();
    bench::OutputCapture out;
    ResetSpbI2cDev();
    ConnConfig config{};
    config.slaveAdr = kSpbDefaultSlaveAdr;
    EcBus* bus = BuildSpbI2cDev(config);
    ASSERT_NE(bus, nullptr) << out.Text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireLog log(board->HostSmbusAt(0).Wire());
        std::vector<uint8_t> buf(static_cast<size_t>(c.len), 0xA5);
        const int ok = c.write ? bus->WriteRegs(bus->ctx, c.addr, buf.data(), c.len)
                               : bus->ReadRegs(bus->ctx, c.addr, buf.data(), c.len);
        EXPECT_EQ(ok, 1) << out.Text();
        EXPECT_EQ(log.lines, c.wire);
        for (int32_t i = 0; i < c.len; ++i)
            EXPECT_EQ(buf[i], board->Ec().Peek(static_cast<uint16_t>(c.addr + i))) << i;
    }
    bus->close(bus->ctx);
    board->HostSmbusAt(0).Wire().SetTrace({});
    board->Uninstall();
    EXPECT_EQ(board->Problems(), Lines{});
}

// What cannot or must not be used is refused with its cause and a failing status; only the
// address nobody answers at has cost a transaction (the pointer write that found nobody).
TEST(SpbI2cDev, RefusalsNameTheirCause) {
    struct Case {
        const char* name;
        const char* board;  // none: a 5D10 with a node only root may open
        Args connection;
        std::string output;
        uint64_t transactions;
    };
    const Case cases[] = {
        {"no such adapter", "5d10+i2cdev=1", {"/spb", "2"},
         "/dev/i2c-2: no such adapter; load the i2c-dev module (modprobe i2c-dev) and check the "
         "bus number (i2cdetect -l lists them)\n",
         0},
        {"root only", nullptr, {"/spb", "0"},
         "/dev/i2c-0: permission denied; add the user to the i2c group or run as root\n", 0},
        {"no block transfers", "5d10+i2cdev=1:noblock", {"/spb", "1"},
         "/dev/i2c-1: the adapter cannot do SMBus block read (I2C_FUNC_SMBUS_READ_BLOCK_DATA), "
         "which the EC's SMBus device needs\n",
         0},
        {"SPD EEPROM", "5d10+i2cdev", {"/spb", "0", "a0"},
         "Address 0xA0 is refused: a host SMBus keeps the memory's SPD EEPROMs at A0-AF and "
         "their page and protection commands at 60-6F\n",
         0},
        {"SPD write protection", "5d10+i2cdev", {"/spb", "0", "6c"},
         "Address 0x6C is refused: a host SMBus keeps the memory's SPD EEPROMs at A0-AF and "
         "their page and protection commands at 60-6F\n",
         0},
        {"nobody there", "5d10+i2cdev", {"/spb", "0", "c8"},
         "SMBus write word to 0xC8 failed: No such device or address\nSetAdr() failed\n"
         "Failed to read chip ID.\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<bench::Board> board;
        if (c.board) {
            board = BoardNamed(c.board);
        } else {
            board = std::make_unique<bench::Board>();
            board->AddIndexedEc(0x5D10);
            board->AddHostSmbus({.number = 0, .blockTransfers = true, .nodeAccessible = false});
        }
        bench::RunResult run = Save(*board, c.connection, TempPath("refused.txt"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, c.output);
        EXPECT_FALSE(std::filesystem::exists(TempPath("refused.txt")));
        EXPECT_EQ(board->HostSmbusAt(0).Transactions(), c.transactions);
    }
}

#endif

// ---- Sweeps -------------------------------------------------------------------------------------


#ifdef SPB_SWEEP_LONG
constexpr uint64_t kSteps = 0;  // every transaction
#else
constexpr uint64_t kSteps = 10;
#endif

bench::SweepConfig SmbusFaults(std::vector<bench::FaultAction> actions) {
    bench::SweepConfig config;
    config.classes = {bench::OpClass::Smbus};
    config.actions = std::move(actions);
    config.maxSteps = kSteps;
    return config;
}

TEST(SpbI2cDevSweep, ScriptUnderSmbusFaults) {
    const std::string script = TempPath("script.txt");
    console_test::WriteWaitedScript(script);
    for (const Design& d : kDesigns) {
        SCOPED_TRACE(d.board);
        bench::SweepFlow flow;
        flow.makeBoard = [&d] { return BoardNamed(d.board); };
        flow.run = [&d, script](bench::Board& board) {
            Args args = d.connection;
            args.insert(args.end(), {"/sh", script});
            return Kavrin(board, args);
        };
        flow.invariants = {bench::NoHang(),
                           bench::SuccessOnlyIf("the script ran whole",
                                                [](bench::Board& board, const bench::RunResult& r) {
                                                    return RanWhole(board.Ec(), r);
                                                }),
                           bench::FailureSaysWhyInALineOfItsOwn("done")};
        bench::SweepReport report = bench::RunFaultSweep(
            flow, SmbusFaults({bench::FaultAction::Drop, bench::FaultAction::Corrupt,
                               bench::FaultAction::StopAnswering}));
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
        EXPECT_GT(report.runs, 0u);
    }
}

// A save reads each byte once with nothing to compare it with: a byte garbled on its way in is
// beyond any tool, so the save is swept with lost transactions and a device gone dead.
TEST(SpbI2cDevSweep, SaveUnderLostTransactions) {
    for (const Design& d : kDesigns) {
        SCOPED_TRACE(d.board);
        const std::string expected = SavedOverIndexIo(d.board);
        const std::string path = TempPath("swept.txt");
        bench::SweepFlow flow;
        flow.makeBoard = [&d] { return BoardNamed(d.board); };
        flow.run = [&d, path](bench::Board& board) { return Save(board, d.connection, path); };
        flow.invariants = {
            bench::NoHang(),
            bench::SuccessOnlyIf("the file holds the EC's pages",
                                 [path, &expected](bench::Board&, const bench::RunResult&) {
                                     return ReadWholeFile(path) == expected;
                                 }),
            bench::FailureSaysWhy("Save to ")};
        bench::SweepReport report = bench::RunFaultSweep(
            flow, SmbusFaults({bench::FaultAction::Drop, bench::FaultAction::StopAnswering}));
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
        EXPECT_GT(report.runs, 0u);
    }
}

}  // namespace
