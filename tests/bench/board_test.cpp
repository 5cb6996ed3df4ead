/*
 * Checks that a simulated board takes over the platform's ports, clock and console while it is
 * installed and hands them back afterwards. A one-byte device is enough for the port tests, and a
 * temporary folder shows contents passing from one board to the next. The later tests run small
 * programs on a board and look at their status, output, screen and interrupts. Most of the
 * expected figures are exact, because time and port operations are counted by the board and not
 * measured.
 */
#include "bench/harness/board.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "bench/harness/output_capture.h"
#include "bench/harness/program_run.h"
#include "platform/platform.h"

namespace bench {
namespace {

// Holds one byte for all its ports and ignores the port number, so a value written at one port can
// be read at another.
class Latch : public PortDevice {
  public:
    uint8_t In8(uint16_t) override { return value; }
    void Out8(uint16_t, uint8_t v) override { value = v; }
    uint8_t value = 0x42;
};

TEST(BoardTest, InstallHandsThePlatformsPortsAndClockToTheBoard) {
    Board board;
    // The board takes ownership of the device and returns a plain pointer to it, or null when the
    // range is refused. The pointer is good only while the board lives.
    Latch* latch = board.Add(std::make_unique<Latch>(), 0x80, 1);
    ASSERT_NE(latch, nullptr);
    ASSERT_TRUE(board.AddPorts(latch, 0x84, 1));
    board.Install();
    EXPECT_EQ(plat::OpenPortAccess(0x80, 8), 0);
    plat::Out8(0x84, 0x17);
    EXPECT_EQ(plat::In8(0x80), 0x17);
    plat::SleepMs(60000);
    // The 60 seconds of sleep pass on the board's clock alone, so the test does not wait. The 2
    // added are the two port operations at 1 microsecond each; opening port access costs nothing.
    EXPECT_EQ(board.Clock().NowUs(), 60000u * 1000 + 2);
    EXPECT_EQ(board.Find<Latch>(), latch);
    board.Uninstall();
    EXPECT_FALSE(board.Installed());
    EXPECT_EQ(board.Bus().Counters().Total(), 2u);
}

TEST(BoardTest, DestructorPutsTheMachinesClockBack) {
    uint32_t before = plat::Seconds();
    {
        Board board;
        // A year is 31,536,000,000 ms, more than 32 bits hold, so the product has to start as
        // unsigned long long.
        board.Clock().AdvanceMs(1000ull * 3600 * 24 * 365);
        board.Install();
        EXPECT_NE(plat::Seconds(), before);
    }
    // The subtraction is unsigned: a clock behind `before` would wrap to a huge number and fail
    // too. The 5 seconds leave room for a slow machine.
    EXPECT_LE(plat::Seconds() - before, 5u);
}

TEST(BoardTest, RefusesAPortRangeAlreadyTaken) {
    Board board;
    ASSERT_NE(board.Add(std::make_unique<Latch>(), 0x60, 1), nullptr);
    // Ports 5F and 60 are asked for and only 60 is taken; one shared port is enough to refuse the
    // whole range. The next check shows that even the owner cannot take its port twice.
    EXPECT_EQ(board.Add(std::make_unique<Latch>(), 0x5F, 2), nullptr);
    EXPECT_FALSE(board.AddPorts(board.Find<Latch>(), 0x60, 1));
}

class StateFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("bench_state_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(StateFolder, PersistedContentsSurviveIntoTheNextBoard) {
    std::vector<uint8_t> first(16, 0xFF);
    {
        Board board;
        board.SetStateFolder(dir_.string());
        EXPECT_EQ(board.StatePath("flash.bin"), (dir_ / "flash.bin").string());
        board.Persist("flash.bin", first);
        // Changed after Persist on purpose: the board keeps hold of the vector and saves what it
        // contains when the board goes. The vector must therefore outlive the board, which is why
        // it is declared outside the scope.
        first[3] = 0x00;
    }
    std::vector<uint8_t> second(16, 0xFF);
    std::vector<uint8_t> bigger(32, 0x11);  // outlives the board, which saves it when it goes
    Board board;
    board.SetStateFolder(dir_.string());
    board.Persist("flash.bin", second);
    EXPECT_EQ(second, first);

    // A file of another size is another board's: ignored, then replaced.
    board.Persist("flash.bin", bigger);
    EXPECT_EQ(bigger, std::vector<uint8_t>(32, 0x11));
}

TEST(BoardTest, WithoutAStateFolderNothingPersists) {
    Board board;
    EXPECT_EQ(board.StatePath("flash.bin"), "");
    std::vector<uint8_t> data(4, 1);
    board.Persist("flash.bin", data);
    // With no folder there is nothing to write, and that counts as success, not as a failed save.
    EXPECT_TRUE(board.SaveState());
}

TEST(OutputCaptureTest, CollectsPrintedTextUntilItGoesAway) {
    {
        OutputCapture capture;
        plat::Printf("EC %04X rev %02X\n", 0x4F85, 0xA1);
        plat::PutText("ab", 2);
        EXPECT_EQ(capture.Text(), "EC 4F85 rev A1\nab");
        capture.Clear();
        EXPECT_EQ(capture.Text(), "");
    }
    ::testing::internal::CaptureStdout();
    plat::Printf("to the terminal\n");
    // Printed text may still sit in a buffer; without the flush it could miss the capture that
    // ends on the next line.
    plat::FlushOutput();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to the terminal\n");
}

TEST(ProgramRunTest, PassesArgumentsAndCollectsStatusAndOutput) {
    Board board;
    board.AddIndexedEc(0x4F85);
    RunResult r = RunProgram(board,
                             [](int argc, char** argv) {
                                 // argc counts the program's name, so two strings give 2. Status 7
                                 // is returned only if argv ends with a null pointer, which makes
                                 // the status check cover that as well.
                                 plat::Printf("%d %s %s\n", argc, argv[0], argv[1]);
                                 return argv[argc] == nullptr ? 7 : 0;
                             },
                             {"kavrin", "/idx"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.output, "2 kavrin /idx\n");
    EXPECT_FALSE(board.Installed());
}

// The program sees a screen and an empty standard input, never the terminal the tests run in.
TEST(ProgramRunTest, TheConsoleIsAScreenWithNothingToRead) {
    Board board;
    ScreenModel screen;
    RunResult r =
        RunProgram(board,
                   [](int, char**) {
                       plat::SetCursor(3, 2);
                       plat::SetAttribute(0x1F);
                       plat::Printf("x");
                       return plat::GetChar() == -1 && plat::PollKey() == plat::kKeyNone ? 0 : 5;
                   },
                   {"prog"}, {.screen = &screen});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "x");
    EXPECT_EQ(screen.CharAt(3, 2), 'x');
    EXPECT_EQ(screen.AttributeAt(3, 2), 0x1F);
}

// A program that spins on the bus, holding interrupts for the first `holdFor` operations.
int Spin(uint64_t holdFor) {
    plat::HoldInterrupts();
    for (uint64_t i = 0; i < holdFor; ++i)
        plat::In8(0x80);
    // Read before the release, because with an interrupt pending the release does not come back.
    // With none, 4 is returned after holdFor + 100 operations, 150 for a hold of 50.
    bool pending = plat::InterruptPending();
    plat::ReleaseInterrupts();
    for (int i = 0; i < 100; ++i)
        plat::In8(0x80);
    return pending ? 3 : 4;  // reached only when no interrupt came
}

TEST(ProgramRunTest, AnInterruptEndsTheRunOnceNothingHoldsIt) {
    struct Case {
        uint64_t holdFor;
        uint64_t interruptAt;
        bool interrupted;
        uint64_t opsMade;
    };
    const Case cases[] = {
        {0, 10, true, 10},    // unheld: honoured at the operation itself
        {50, 10, true, 50},   // held: honoured when released
        {50, 0, false, 150},  // none comes
    };
    for (const Case& c : cases) {
        Board board;
        // An interruptAt of 0 asks for no interrupt at all, as operations are counted from 1.
        InterruptAtPortOp(board, c.interruptAt);
        RunResult r = RunProgram(board, [&](int, char**) { return Spin(c.holdFor); }, {"prog"});
        EXPECT_EQ(r.interrupted, c.interrupted) << c.holdFor << "/" << c.interruptAt;
        EXPECT_EQ(r.status, c.interrupted ? kInterruptedStatus : 4);
        EXPECT_EQ(board.Bus().Counters().Total(), c.opsMade);
        // A pending interrupt left over from one run would end the next one early, so it must be
        // cleared by the time RunProgram returns.
        EXPECT_FALSE(plat::InterruptPending());
    }
}

}  // namespace
}  // namespace bench
