// Boards with FTDI adapters and the debug interfaces behind them: the bench-mode parts that name
// them and the board-file lines about their chips, and the FTDI devices a program finds on the
// bench (the board's, never the machine's) with bench mode's trace lines and summary.
#include "bench/harness/vux_adapter_board.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/program_run.h"
#include "debugif/ftdi_device.h"
#include "tests/bench/mpsse_host.h"

namespace bench {
namespace {

TEST(VuxAdapterBoard, PartsNameTheAdapterAndItsBus) {
    struct Case {
        const char* text;
        size_t chips;
        size_t adapter;  // the chip wired to the debug interface
        bool i2c;
        uint8_t address;
        uint16_t window;
        uint32_t lateAck = 0;
        uint64_t lateFrom = 1;
    };
    const Case cases[] = {
        {"4f85+vuxspi", 1, 0, false, 0, 0xFF2C},
        {"4f85+vuxi2c", 1, 0, true, 0xC8, 0xFF2C},
        {"4f85+vuxi2c@ca", 1, 0, true, 0xCA, 0xFF2C},
        {"4F85+VuxI2c@CA@2e", 1, 0, true, 0xCA, 0x2E},
        {"4f85+trim+vuxspi@2e", 1, 0, false, 0, 0x2E},
        {"ft4232h,4f85+vuxspi", 2, 1, false, 0, 0xFF2C},
        {"4f85+vuxi2c+lateack=1", 1, 0, true, 0xC8, 0xFF2C, 1, 1},
        {"4f85+LateAck=255:12+vuxspi@2e", 1, 0, false, 0, 0x2E, 255, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard(c.text, error);
        ASSERT_NE(board, nullptr) << error;
        ASSERT_EQ(board->FtdiCount(), c.chips);
        EXPECT_FALSE(board->Bus().IsFree(c.window, 4));
        FtdiChip& chip = board->Ftdi(c.adapter);
        EXPECT_EQ(chip.Type(), FtdiType::Ft2232H);
        EXPECT_EQ(chip.Channel(0).Description(), "Dual RS232-HS A");
        auto* i2c = dynamic_cast<VuxI2cLink*>(chip.Channel(0).Pins());
        auto* spi = dynamic_cast<VuxSpiLink*>(chip.Channel(0).Pins());
        ASSERT_NE(c.i2c ? static_cast<PinDevice*>(i2c) : spi, nullptr);
        if (i2c) {
            EXPECT_EQ(i2c->Address(), c.address);
        }
        VuxTarget& target = i2c ? i2c->Target() : spi->Target();
        EXPECT_EQ(&target.Chip(), &board->Ec(0));
        EXPECT_EQ(target.LateAckBytes(), c.lateAck);
        EXPECT_EQ(target.LateAckFrom(), c.lateFrom);
    }
    std::string error;
    std::unique_ptr<Board> two = MakeBenchBoard("4f85+vuxspi,5d10+vuxspi@2e", error);
    ASSERT_NE(two, nullptr) << error;
    EXPECT_EQ(two->Ftdi(1).Serial(), "FTVUX002");
    EXPECT_EQ(two->FtdiDevices().Listed().size(), 4u);
}

TEST(VuxAdapterBoard, PartsThatCannotBeBuiltAreRefused) {
    struct Case {
        const char* text;
        const char* error;
    };
    const std::string address =
        "+vuxi2c@AA wants the interface's 8-bit I2C address in hex, even (the write form), e.g. "
        "c8";
    const std::string lateAck =
        "+lateack=N[:K] wants the bytes the 0x50 comes late, 1 to 255, and the command it starts "
        "at, from 1, in decimal, e.g. lateack=4:4";
    const Case cases[] = {
        {"4f85+vuxi2c@c9", address.c_str()},
        {"4f85+vuxi2c@", address.c_str()},
        {"4f85+vuxi2c@100", address.c_str()},
        {"4f85+vuxi2cc8", address.c_str()},
        {"4f85+vuxspi+vuxi2c", "more than one debug adapter on one EC"},
        {"4f85+vuxspix", "unknown board part '4f85+vuxspix'"},
        {"ft2232h@2e", "ft2232h takes no port base: an FTDI chip sits on the USB"},
        {"4f85+lateack=4", "+lateack is the debug adapter's target's: add +vuxspi or +vuxi2c"},
        {"4f85+vuxspi+lateack=0", lateAck.c_str()},
        {"4f85+vuxspi+lateack=256", lateAck.c_str()},
        {"4f85+vuxspi+lateack=4:0", lateAck.c_str()},
        {"4f85+vuxspi+lateack=4:", lateAck.c_str()},
        {"4f85+vuxspi+lateack=x", lateAck.c_str()},
        {"4f85+vuxspi+lateack=", lateAck.c_str()},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(MakeBenchBoard(c.text, error), nullptr) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(VuxAdapterBoard, BoardFileLinesProgramTheChipsEeprom) {
    std::string error;
    std::unique_ptr<Board> board = ParseBoardText(
        "ft2232d\n4f85+vuxspi\nftdi-serial TS000123\nftdi-description  Tamsel Probe \n", "x.board",
        error);
    ASSERT_NE(board, nullptr) << error;
    EXPECT_EQ(board->Ftdi(0).Type(), FtdiType::Ft2232C);
    EXPECT_EQ(board->Ftdi(1).Channel(0).Serial(), "TS000123A");
    EXPECT_EQ(board->Ftdi(1).Channel(1).Description(), "Tamsel Probe B");
    EXPECT_NE(ParseBoardText("ft4232h\n", "x.board", error), nullptr) << "a chip is a part";

    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"ftdi-serial TS1\n", "x.board:1: ftdi-serial before any FTDI chip"},
        {"ft2232h\nftdi-serial TS-1\n", "x.board:2: ftdi-serial wants 1 to 14 letters or digits"},
        {"ft2232h\nftdi-serial ABCDEFGHIJKLMNO\n",
         "x.board:2: ftdi-serial wants 1 to 14 letters or digits"},
        {"ft2232h\nftdi-description\n",
         "x.board:2: ftdi-description wants a description of 1 to 60 characters"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseBoardText(c.text, "x.board", error), nullptr) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// A program that reads the EC's chip-ID low byte through the first FTDI device it finds, over
// SPI at 3 MHz, and ends with it as its status (100 + the number of devices if there is not
// exactly one adapter's two).
int PeekIdOverSpi(int, char**) {
    using namespace testing;
    const ftdi::DeviceOps& d = ftdi::Devices();
    uint32_t n = 0;
    if (d.count(d.ctx, &n) != 0 || n != 2) return 100 + static_cast<int>(n);
    ftdi::Handle h = nullptr;
    d.open(d.ctx, 0, &h);
    d.setBitMode(d.ctx, h, 0, 0);
    d.setBitMode(d.ctx, h, 0, 2);
    const Bytes read = {0x30, 0x00, 0xFF, 0x1F};
    const Bytes stream =
        Cat({kSpiIdle, kHiSpeedSetup, Divisor(9), SpiFrame(read, 66), SpiFrame(read, 10)});
    uint32_t done = 0;
    d.write(d.ctx, h, stream.data(), static_cast<uint32_t>(stream.size()), &done);
    Bytes answer(76);
    uint32_t got = 0;
    while (got < answer.size()) {
        uint32_t waiting = 0;
        d.queueStatus(d.ctx, h, &waiting);
        uint32_t part = 0;
        if (waiting) d.read(d.ctx, h, answer.data() + got, waiting, &part);
        got += part;
    }
    d.close(d.ctx, h);
    return answer[66 + 6];
}

class VuxBenchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vux_bench_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    int Run(const BenchSettings& settings, std::string& err) {
        char name[] = "tool";
        char* argv[] = {name, nullptr};
        ::testing::internal::CaptureStderr();
        const int status = RunInBenchMode(settings, PeekIdOverSpi, 1, argv);
        err = ::testing::internal::GetCapturedStderr();
        return status;
    }

    std::filesystem::path dir_;
};

TEST_F(VuxBenchRun, AProgramFindsTheBoardsAdapterAndTheTraceHasItsUsbTraffic) {
    const std::string trace = (dir_ / "trace.txt").string();
    std::string err;
    EXPECT_EQ(Run({"4f85+vuxspi", std::nullopt, trace}, err), 0x85);
    EXPECT_TRUE(std::regex_search(err, std::regex("^bench: 0\\.00[0-9]{4} s predicted on real "
                                                  "hardware, 0 port operations, [0-9]+ USB round "
                                                  "trips, 0 protocol problems\n$")))
        << err;
    std::ifstream in(trace);
    std::string first;
    std::getline(in, first);
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]+ usb-write FTVUX001A 43 bytes 80 08 0b "
                                                   "8a 97 8d 86 09 00 80 00 0b 11 03 00 30 .*")))
        << first;
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(rest.find(" usb-read FTVUX001A "), std::string::npos) << rest;

    EXPECT_EQ(Run({"4f85"}, err), 100) << "a board without adapters has no FTDI devices";
    EXPECT_EQ(&ftdi::Devices(), &ftdi::kMachineDevices) << "the machine's are back";
}

TEST(VuxAdapterBoard, TheProgramRunnerPutsTheBoardsDevicesInPlace) {
    Board board;
    EcChip& ec = *board.AddIndexedEc(0x4F85);
    VuxAdapter adapter = AddVuxAdapter(board, ec);
    const RunResult run = RunProgram(board, PeekIdOverSpi, {"tool"});
    EXPECT_EQ(run.status, 0x85);
    EXPECT_EQ(&ftdi::Devices(), &ftdi::kMachineDevices);
    EXPECT_EQ(adapter.chip->Counters().writes, 1u);
    EXPECT_EQ(adapter.target->Counters().reads, 1u) << "the first frame woke the interface";
}

// The program above waits for its answer without a time-out: with an answer byte lost on the USB
// it would poll for ever. The sweep's call budget ends every such run and says so.
TEST(VuxAdapterBoard, ASweepCatchesAProgramThatWaitsForEverOnTheUsb) {
    SweepFlow flow;
    flow.makeBoard = [] {
        auto board = std::make_unique<Board>();
        AddVuxAdapter(*board, *board->AddIndexedEc(0x4F85));
        return board;
    };
    flow.run = [](Board& b) { return RunProgram(b, PeekIdOverSpi, {"tool"}); };
    flow.invariants = {NoHang()};
    SweepConfig config;
    config.classes = {OpClass::UsbIn};
    config.maxSteps = 3;
    const SweepReport report = RunFaultSweep(flow, config);
    EXPECT_EQ(report.cleanResult.status, 0x85);
    EXPECT_EQ(report.steps, std::vector<uint64_t>{76});
    ASSERT_EQ(report.failures.size(), 3u) << report.Summary();
    for (const SweepFailure& f : report.failures) {
        EXPECT_EQ(f.invariant, "no hang");
        EXPECT_EQ(f.result.status, kAbortedStatus);
    }
}

}  // namespace
}  // namespace bench
