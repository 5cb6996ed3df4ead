// zelflash on a second EC (/ecsmb bus adr): a 4F85 with its bootstrap code behind a first 4F85's
// SMBus bus 0, at its power-up address 0xC0. The run that names another address moves the
// second EC there and a later run finds it there; the flash work, mode 3's register settings and
// the engine choice go to the second EC, and the first EC is left exactly as found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/harness/board_catalog.h"
#include "bench/harness/program_run.h"
#include "bench/models/bootstrap_code.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/smbd_device.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/flashtool/program_files.h"

namespace {

using test::Count;
using test::Has;
using test::WriteFile;

constexpr uint32_t kFlashSize = 0x20000;
constexpr uint32_t kBootstrapEnd = 0x1000;

void MakeBoard(bench::Board& board) {
    std::string error;
    ASSERT_TRUE(bench::AddBoardPart(board, "4f85+ec2=4f85+bsc@0:c0", error)) << error;
}

bench::EcChip& First(bench::Board& board) {
    return board.Ec(0);
}
bench::EcChip& Second(bench::Board& board) {
    return board.Ec(1);
}

std::vector<uint8_t> Memory(const bench::EcChip& ec) {
    return {ec.Memory().begin(), ec.Memory().end()};
}

std::vector<uint8_t> Ec2Flash(bench::Board& board) {
    auto cells = Second(board).FindRegisters<bench::EbdFlashController>()->Array().Cells();
    return {cells.begin(), cells.end()};
}

// The request registers of the first EC's FSMB controller for buses 0 and 1 (status, command,
// address, count, data), which hold the last transaction as the controller carried it; every
// other register is put back by the close.
bool RequestRegister(size_t addr) {
    return addr >= 0x1618 && addr <= 0x163C && addr != 0x1619 && addr != 0x161A;
}

// The addresses where `now` differs from `before` (the first EC's controller requests aside),
// for the failure message.
std::string Changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& now,
                    bool firstEc = true) {
    std::string text;
    for (size_t a = 0; a < before.size() && a < now.size(); ++a) {
        if (before[a] == now[a] || (firstEc && RequestRegister(a))) continue;
        char line[40];
        std::snprintf(line, sizeof line, " %04zX: %02X->%02X", a, before[a], now[a]);
        text += line;
    }
    return text;
}

uint8_t Ec2Address(bench::Board& board) {
    return bench::SmbdDeviceOf(Second(board))->Address();
}

bench::RunResult RunZelflash(bench::Board& board, std::vector<std::string> words) {
    std::vector<std::string> args{"zelflash", "/idx", "ff2c"};
    args.insert(args.end(), words.begin(), words.end());
    return bench::RunProgram(board, ZelflashMain, args);
}

// The first run opens the second EC at 0xC0 and moves it to 0xC8; the update goes through the
// bootstrap code (no sector erase, its own 4 KiB kept) and leaves the image in the second EC's
// flash. The second run's attempt at 0xC0 fails without a word and the one at 0xC8 opens.
TEST(ZelflashEc2, UpdateMovesTheSecondEcAndALaterRunFindsItThere) {
    bench::Board board;
    MakeBoard(board);
    const std::vector<uint8_t> firstBefore = Memory(First(board));
    const std::vector<uint8_t> flashBefore = Ec2Flash(board);
    const std::vector<uint8_t> image = test::SealedImage(kFlashSize, 0x37);
    const std::string img = WriteFile("ec2_img.bin", image);

    bench::RunResult update = RunZelflash(board, {"/ecsmb", "0", "c8", "/w", img, "/v"});
    EXPECT_EQ(update.status, 0) << update.output;
    EXPECT_EQ(Ec2Address(board), 0xC8);
    // The move's last step still talks to 0xC0, where the second EC no longer answers: expected,
    // and not shown.
    EXPECT_FALSE(Has(update.output, "no ack")) << update.output;
    std::vector<uint8_t> expected = image;
    std::copy(flashBefore.begin(), flashBefore.begin() + kBootstrapEnd, expected.begin());
    EXPECT_TRUE(Ec2Flash(board) == expected);
    EXPECT_FALSE(Second(board).FindRegisters<bench::BootstrapCode>()->Buffers().Log().empty())
        << "the bootstrap code carried the update";
    EXPECT_EQ(Changed(firstBefore, Memory(First(board))), "");

    bench::RunResult again = RunZelflash(board, {"/ecsmb", "0", "c8", "/v", img});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_FALSE(Has(again.output, "Failed")) << again.output;
    EXPECT_FALSE(Has(again.output, "SMB status")) << again.output;
    EXPECT_EQ(Ec2Address(board), 0xC8);
    EXPECT_EQ(Changed(firstBefore, Memory(First(board))), "");
    EXPECT_EQ(board.Problems(), std::vector<std::string>{});
    std::remove(img.c_str());
}

// Mode 3 steps the first EC's firmware aside through its keyboard controller; its register
// settings go to the second EC, the one whose flash is worked on.
TEST(ZelflashEc2, ModeThreesRegisterSettingsGoToTheSecondEc) {
    bench::Board board;
    MakeBoard(board);
    const std::string img = WriteFile("ec2_small.bin", test::Image(0x100, 0x19));
    const uint8_t firstF028 = First(board).Peek(0xF028);
    const uint8_t firstFc00 = First(board).Peek(0xFC00);
    const uint8_t firstFe89 = First(board).Peek(0xFE89);

    bench::RunResult r =
        RunZelflash(board, {"/r3", "/ecsmb", "0", "c0", "/w0", img, "2000", "20ff"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Second(board).Peek(0xF028) & 0x08, 0x08);
    EXPECT_EQ(Second(board).Peek(0xFC00) & 0x80, 0x80);
    EXPECT_EQ(Second(board).Peek(0xFE89), 0x09);
    EXPECT_EQ(First(board).Peek(0xF028), firstF028);
    EXPECT_EQ(First(board).Peek(0xFC00), firstFc00);
    EXPECT_EQ(First(board).Peek(0xFE89), firstFe89);
    EXPECT_EQ(Ec2Address(board), 0xC0);
    std::remove(img.c_str());
}

// No second EC where the command line says: one line names the addresses tried, a muted attempt
// shows nothing of its own, and both ECs are left exactly as found.
TEST(ZelflashEc2, AFailedOpenSaysWhyAndLeavesBothEcsAsFound) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
        uint8_t ec2At;  // where an earlier run left the second EC
    };
    const Case cases[] = {
        {{"/ecsmb", "1", "c0"}, "Failed to init EC2 using addr 0xC0\n", 0xC0},
        {{"/ecsmb", "1", "c8"}, "Failed to init EC2 using addr 0xC0 and 0xC8\n", 0xC0},
        {{"/ecsmb", "0", "d0"}, "Failed to init EC2 using addr 0xC0 and 0xD0\n", 0xC8},
    };
    const std::string img = WriteFile("ec2_fail.bin", test::Image(0x100, 0x5C));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bench::Board board;
        MakeBoard(board);
        if (c.ec2At != 0xC0) {
            bench::RunResult move =
                RunZelflash(board, {"/ecsmb", "0", "c8", "/v0", img, "1000", "10ff"});
            ASSERT_EQ(Ec2Address(board), c.ec2At) << move.output;
        }
        const std::vector<uint8_t> firstBefore = Memory(First(board));
        const std::vector<uint8_t> secondBefore = Memory(Second(board));

        std::vector<std::string> words = c.words;
        words.insert(words.end(), {"/v0", img, "1000", "10ff"});
        bench::RunResult r = RunZelflash(board, words);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.output, c.message)) << r.output;
        // Only the shown attempt's own line: a muted one's never reaches the output.
        EXPECT_EQ(Count(r.output, "Failed to read chip ID.\n"), 1u) << r.output;
        EXPECT_EQ(Changed(firstBefore, Memory(First(board))), "");
        EXPECT_EQ(Changed(secondBefore, Memory(Second(board)), false), "");
    }
    std::remove(img.c_str());
}

// An SMBus transaction that nobody answers, at each transaction of a short run that moves the
// second EC and verifies 256 bytes: no run succeeds unless the second EC answers at 0xC8 and the
// verify passed, every failure says why, and the first EC is left as found. One of the lost
// transactions is in the move, which fails with its own line.
TEST(ZelflashEc2, ALostSmbusTransactionAtEveryStepOfAMovingRun) {
    // The flash holds a sealed image, so that the bootstrap code's checksum holds after the
    // verify; the file is 256 bytes of it.
    const std::vector<uint8_t> sealed = test::SealedImage(kFlashSize, 0x6D);
    const std::vector<uint8_t> image(sealed.begin() + 0x1000, sealed.begin() + 0x1100);
    const std::string img = WriteFile("ec2_sweep.bin", image);
    const std::vector<std::string> words{"/ecsmb", "0", "c8", "/v0", img, "1000", "10ff"};
    auto make = [&](bench::Board& board) {
        MakeBoard(board);
        auto cells = Second(board).FindRegisters<bench::EbdFlashController>()->Array().Cells();
        std::copy(sealed.begin() + kBootstrapEnd, sealed.end(), cells.begin() + kBootstrapEnd);
    };
    uint64_t transactions = 0;
    {
        bench::Board board;
        make(board);
        bench::RunResult clean = RunZelflash(board, words);
        ASSERT_EQ(clean.status, 0) << clean.output;
        transactions = board.Faults().Counts()[bench::OpClass::Smbus];
    }
    ASSERT_GT(transactions, 10u);
    bool moveFailed = false;
    for (uint64_t nth = 1; nth <= transactions; ++nth) {
        SCOPED_TRACE("lost SMBus transaction #" + std::to_string(nth));
        bench::Board board;
        make(board);
        const std::vector<uint8_t> firstBefore = Memory(First(board));
        board.Faults().Add({.op = bench::OpClass::Smbus,
                            .nth = nth,
                            .action = bench::FaultAction::Drop,
                            .first = 0,
                            .last = 0});
        bench::RunResult r = RunZelflash(board, words);
        if (r.status == 0) {
            EXPECT_EQ(Ec2Address(board), 0xC8) << r.output;
            EXPECT_TRUE(Has(r.output, "Time = ")) << r.output;
        } else {
            EXPECT_TRUE(Has(r.output, "Failed") || Has(r.output, "mismatch") ||
                        Has(r.output, "error"))
                << r.output;
        }
        moveFailed = moveFailed || Has(r.output, "Failed to change EC2's addr from 0xC0 to 0xC8\n");
        EXPECT_EQ(Changed(firstBefore, Memory(First(board))), "");
    }
    EXPECT_TRUE(moveFailed);
    std::remove(img.c_str());
}

}  // namespace
