// The board's power cut at a step: the flashes keep their cells as the cut leaves them (part-way
// through an erase or program under way), nothing answers any more, the program's run ends there,
// and bench mode keeps the flashes for the next run but not the EC's RAM. And one run at a time on
// a state folder: a second process waits for the first or is refused.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "bench/harness/bench_mode.h"
#include "bench/harness/state_lock.h"
#include "bench/models/spi_flash.h"
#include "bench/models/spi_flash_parts.h"
#include "platform/platform.h"
#include "tests/bench/spi_host_driver.h"
#include "tests/support/pattern.h"

namespace bench {
namespace {

using Bytes = std::vector<uint8_t>;

// A cell between old and new has the bits 0xAA of the new value and the others of the old.
uint8_t Between(uint8_t old, uint8_t now) {
    return static_cast<uint8_t>((now & 0xAA) | (old & 0x55));
}

void Send(SpiFlash& flash, const Bytes& bytes) {
    flash.Select();
    for (uint8_t b : bytes)
        flash.Exchange(b);
    flash.Deselect();
}

// An erase or a program cut at a quarter, a half or after its end: the cells it reached are done,
// one stands between, the rest hold what they held; after its end nothing changes.
TEST(PowerCutTest, AFlashOperationUnderWayIsLeftPartWay) {
    struct Case {
        const char* what;
        bool erase;
        uint32_t num, den;  // the part of the operation's time that passed
        uint32_t reached;   // cells done
    };
    const Case cases[] = {
        {"erase at 1/4", true, 1, 4, 1024}, {"erase at 1/2", true, 1, 2, 2048},
        {"erase over", true, 1, 1, 4096},   {"program at 1/4", false, 1, 4, 64},
        {"program at 1/2", false, 1, 2, 128}, {"program over", false, 1, 1, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::VirtualClock clock;
        SpiFlash flash(clock, *FindSpiFlashPart("w25x80"));
        const uint32_t at = 0x3000;
        const uint32_t len = c.erase ? 4096 : 256;
        const Bytes old = c.erase ? test::Pattern(len, 3) : Bytes(len, 0xFF);
        const Bytes now = c.erase ? Bytes(len, 0xFF) : test::Pattern(len, 3);
        flash.Load(at, old);
        Send(flash, {0x06});
        Bytes command(c.erase ? 4 : 4 + len);
        command[0] = c.erase ? 0x20 : 0x02;
        command[2] = 0x30;
        if (!c.erase) std::copy(now.begin(), now.end(), command.begin() + 4);
        Send(flash, command);
        const uint64_t us = c.erase ? flash.Timing().sectorEraseUs : flash.Timing().pageProgramUs;
        clock.AdvanceUs(us * c.num / c.den);
        flash.PowerLost();
        Bytes want = now;
        if (c.reached < len) {
            want[c.reached] = Between(old[c.reached], now[c.reached]);
            std::copy(old.begin() + c.reached + 1, old.end(), want.begin() + c.reached + 1);
        }
        const Bytes& cells = flash.Contents();
        EXPECT_EQ(Bytes(cells.begin() + at, cells.begin() + at + len), want);
        EXPECT_EQ(std::count(cells.begin(), cells.end(), 0xFF), cells.size() - len +
                                                                    std::count(want.begin(), want.end(), 0xFF));
    }
}

// Through the whole board: the cut comes right after the access that started an erase, which the
// flash is left at the very start of; the access throws, and every later one too, on a board
// where nothing answers.
TEST(PowerCutTest, TheCutEndsTheRunAndSilencesTheBoard) {
    std::string error;
    std::unique_ptr<Board> board = MakeBenchBoard("5d10", error);
    ASSERT_NE(board, nullptr) << error;
    SpiFlash& flash = *board->Ec().FindRegisters<SpiHost>()->Flash();
    const Bytes old = test::Pattern(4096, 3);
    flash.Load(0x1000, old);
    testing::SpiHostDriver spi(*board);
    spi.Transact({testing::spi::kWriteEnable});
    spi.Select();
    for (uint8_t b : Bytes{0x20, 0x00, 0x10, 0x00})
        spi.Transfer(b);
    // The deselect is three port writes: the window's address, then the control register.
    board->CutPowerAt(3);
    EXPECT_THROW(spi.Deselect(), PowerCut);
    EXPECT_TRUE(board->PowerWasCut());
    Bytes want = old;
    want[0] = Between(old[0], 0xFF);
    EXPECT_EQ(Bytes(flash.Contents().begin() + 0x1000, flash.Contents().begin() + 0x2000), want);
    EXPECT_THROW(board->Bus().In8(0xFF2F), PowerCut);
    EXPECT_THROW(board->Bus().Out8(0x80, 1), PowerCut);
    EXPECT_TRUE(board->Bus().IsSilenced(board->Find<IndexWindow>()));
}

class PowerCutRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("power_cut_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    int Run(const BenchSettings& settings, std::string* err = nullptr) {
        char name[] = "tool";
        char* argv[] = {name, nullptr};
        ::testing::internal::CaptureStderr();
        int status = RunInBenchMode(settings, Bump, 1, argv);
        std::string text = ::testing::internal::GetCapturedStderr();
        if (err) *err = text;
        return status;
    }
    BenchSettings Settings(std::optional<std::string> wait = {},
                           std::optional<std::string> cut = {}) const {
        return {"4f85", dir_.string(), std::nullopt, wait, cut};
    }

    // Reads EC byte 0x2000 through the window, writes it back one higher, and gives the byte
    // read (four port operations).
    static int Bump(int, char**) {
        plat::Out8(0xFF2D, 0x20);
        plat::Out8(0xFF2E, 0x00);
        const uint8_t v = plat::In8(0xFF2F);
        plat::Out8(0xFF2F, static_cast<uint8_t>(v + 1));
        return v;
    }

    std::filesystem::path dir_;
};

// The cut lands before the write: the run ends with status 1 and says so; the embedded flash is
// kept, the RAM is not, so the next run finds the RAM as at power-up.
TEST_F(PowerCutRun, ACutRunKeepsTheFlashAndLosesTheRam) {
    EXPECT_EQ(Run(Settings()), 0);
    EXPECT_EQ(Run(Settings()), 1);
    std::string err;
    EXPECT_EQ(Run(Settings({}, "3"), &err), 1);
    EXPECT_EQ(err.rfind("bench: the power was cut after 3 port operations: the program ended "
                        "there, the flash keeps what the cut left\n",
                        0),
              0u)
        << err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ec0-4f85.ram"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ec0-4f85.eflash"));
    EXPECT_EQ(Run(Settings()), 0);
    // A cut the run never reaches changes nothing.
    EXPECT_EQ(Run(Settings({}, "5")), 1);
}

TEST_F(PowerCutRun, RefusesSettingsItCannotHonour) {
    struct Case {
        BenchSettings settings;
        std::string error;
    };
    const std::string cut = ": wants the port operations after which the power goes, a decimal "
                            "number from 1";
    const std::string wait = ": wants the seconds to wait for the state folder, from 0 to 3600";
    const Case cases[] = {
        {Settings({}, "0"), "ECBENCH_POWERCUT=0" + cut},
        {Settings({}, ""), "ECBENCH_POWERCUT=" + cut},
        {Settings({}, "12x"), "ECBENCH_POWERCUT=12x" + cut},
        {Settings({}, "-5"), "ECBENCH_POWERCUT=-5" + cut},
        {Settings("", {}), "ECBENCH_STATE_WAIT=" + wait},
        {Settings("3601", {}), "ECBENCH_STATE_WAIT=3601" + wait},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(Run(c.settings, &err), 1) << c.error;
        EXPECT_EQ(err, c.error + "\n");
    }
}

// A process that holds the state folder's lock for `ms`, then ends; returns its id once it holds
// it.
pid_t HoldLock(const std::filesystem::path& folder, int ms) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open((folder / kStateLockName).c_str(), O_RDWR | O_CREAT, 0600);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        usleep(static_cast<useconds_t>(ms) * 1000);
        _exit(0);
    }
    char c;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    close(ready[1]);
    return pid;
}

// Another process holds the folder: a run that may not wait is refused at once with one line and
// never starts; one that may waits until the other ends, then runs.
TEST_F(PowerCutRun, ASecondRunOnTheFolderWaitsOrIsRefused) {
    const pid_t holder = HoldLock(dir_, 400);
    ASSERT_GT(holder, 0);
    std::string err;
    EXPECT_EQ(Run(Settings("0"), &err), 1);
    EXPECT_EQ(err, "ECBENCH_STATE=" + dir_.string() +
                       ": the state folder is in use by another run\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(Settings("5"), &err), 0) << err;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    waitpid(holder, nullptr, 0);

    const pid_t again = HoldLock(dir_, 3000);
    EXPECT_EQ(Run(Settings("1"), &err), 1);
    EXPECT_EQ(err, "ECBENCH_STATE=" + dir_.string() +
                       ": the state folder is in use by another run (waited 1 s)\n");
    kill(again, SIGKILL);
    waitpid(again, nullptr, 0);
}

// Two processes bump the same board's counter in turns as fast as they can: no update is lost.
TEST_F(PowerCutRun, TwoProcessesOnOneFolderLoseNoUpdate) {
    constexpr int kRuns = 40;
    auto bumper = [&] {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        char name[] = "tool";
        char* argv[] = {name, nullptr};
        const BenchSettings settings = Settings();
        for (int i = 0; i < kRuns; ++i)
            RunInBenchMode(settings, Bump, 1, argv);
        _exit(0);
    };
    const pid_t a = bumper();
    const pid_t b = bumper();
    waitpid(a, nullptr, 0);
    waitpid(b, nullptr, 0);
    EXPECT_EQ(Run(Settings()), 2 * kRuns);
}

}  // namespace
}  // namespace bench
