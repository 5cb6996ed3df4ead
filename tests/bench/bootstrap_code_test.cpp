// The bootstrap code of 4F8x/4F9x and the mask-ROM code of 7B5x beyond the buffer protocol they
// share: what starts them, what the bootstrap code checks and refuses, how each hands the EC back
// to its firmware, and the board part that puts the bootstrap code into a flash.
#include "bench/models/bootstrap_code.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/models/bootstrap_image.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_programs.h"
#include "tests/bench/ec_code_host.h"

namespace bench {
namespace {

using testing::CodeHost;
using testing::CodePattern;
using testing::kBootstrap4F85;
using testing::kMaskRom7B52;

class BootHost : public CodeHost {
  public:
    explicit BootHost(bool install = true) : CodeHost(kBootstrap4F85) {
        if (install) InstallBootstrapCode(*ec);
    }
    std::span<uint8_t> Cells() { return ec->FindRegisters<EbdFlashController>()->ArrayCells(); }
    std::string AllProblems() const {
        std::string all;
        for (const std::string& line : Problems())
            all += line + "\n";
        return all;
    }
};

// Without the bootstrap code in the flash the selected 8051 runs nothing: bit 1 of 0x0E0F stays
// clear, and the EC is left so until the selection is undone.
TEST(BootstrapCode, WithoutTheCodeNothingRuns) {
    BootHost host(false);
    EXPECT_FALSE(HoldsBootstrapCode(host.Cells()));
    EXPECT_FALSE(host.StartBootstrap()) << "bit 1 never comes";
    EXPECT_EQ(RunningProgram(*host.ec), McuProgram::None);
    EXPECT_EQ(UnsafeState(*host.ec), std::vector<std::string>{"8051: left running no program"});
    EXPECT_EQ(host.CommandAndWait(0, 0x1000, 128, 0x30), 0x00);

    host.Hold(0xFF14);
    host.Write(0x0E0F, host.Read(0x0E0F) & ~0x01);
    host.Release(0xFF14);
    EXPECT_EQ(RunningProgram(*host.ec), McuProgram::NormalFirmware);
}

// 0x70 checks the normal code's header and checksum: 8 without a header, 9 (status 0x92) with a
// sum that differs, 0 when it matches; it takes 40 µs for each KiB the header covers.
TEST(BootstrapCode, ChecksumCommand) {
    struct Case {
        const char* name;
        uint32_t length;   // 0: no header
        uint32_t spoilAt;  // a byte changed after sealing (0: none)
        uint8_t status;
        uint64_t us;
    };
    const Case cases[] = {
        {"no header", 0, 0, 0x82, EcCodeFlash::kAnswerUs},
        {"good", 0x3000, 0, 0x02, 12 * 40},
        {"byte in the code changed", 0x3000, 0x2FFF, 0x92, 12 * 40},
        {"checksum changed", 0x3000, kNormalCodeChecksumAt + 1, 0x92, 12 * 40},
        {"byte past the length changed", 0x3000, 0x4000, 0x02, 12 * 40},
        {"length past the flash", 0x1F001, 0, 0x82, EcCodeFlash::kAnswerUs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootHost host;
        const std::vector<uint8_t> code = CodePattern(0x4000);
        std::copy(code.begin(), code.end(), host.Cells().begin() + 0x1000);
        if (c.length) {
            ASSERT_TRUE(SealNormalCode(host.Cells(), std::min<uint32_t>(c.length, 0x1F000)));
            if (c.length > 0x1F000) host.Cells()[kNormalCodeLengthAt] = 0x01;  // 0x1F001
        }
        if (c.spoilAt) host.Cells()[c.spoilAt] ^= 0x01;
        ASSERT_TRUE(host.StartBootstrap());
        host.Command(1, 0, 0, 0x70);
        const uint64_t start = host.Now();
        ASSERT_TRUE(host.WaitReady(1));
        EXPECT_GE(host.Now(), start + c.us);
        EXPECT_LT(host.Now(), start + c.us + 3);
        EXPECT_EQ(host.Read(host.Status(1)), c.status);
    }
}

// An image written through the code, with its header sealed on the host's side, checks good.
TEST(BootstrapCode, ImageWrittenThroughTheCodeChecksGood) {
    BootHost host;
    std::vector<uint8_t> flash(0x20000, 0xFF);
    const std::vector<uint8_t> code = CodePattern(0x1000);
    std::copy(code.begin(), code.end(), flash.begin() + 0x1000);
    ASSERT_TRUE(SealNormalCode(flash, 0x1000));
    ASSERT_TRUE(host.StartBootstrap());
    ASSERT_TRUE(host.WriteImage(0x1000, std::span(flash).subspan(0x1000, 0x1000)));
    EXPECT_EQ(host.CommandAndWait(0, 0, 0, 0x70), 0x02);
    ASSERT_TRUE(host.LeaveBootstrap(1));
    EXPECT_EQ(host.Problems(), std::vector<std::string>{});
}

// A start that leaves out a step: the code still runs, and says what it found. Without the flash
// opened to it, it refuses to erase and program.
TEST(BootstrapCode, StartChecks) {
    struct Case {
        const char* name;
        uint8_t watchdog;
        uint8_t control;  // the bits the host sets in 0x0E0F
        bool open;
        const char* problem;
        uint8_t programStatus;
    };
    const Case cases[] = {
        {"watchdog running", 0x00, 0x31, true,
         "started with the watchdog running (FE80 = 00, not with 48 set)", 0x02},
        {"buffer bits clear", 0x48, 0x01, true,
         "started with 0E0F = 01: bits 4 and 5 (its RAM buffers) are not set", 0x02},
        {"flash not opened", 0x48, 0x31, false,
         "started with 1024 = 00, 1000 = 00, 1001 = 00, not 9C, 80, 00: the flash is not open to "
         "it",
         0x42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootHost host;
        host.Write(0xFE80, c.watchdog);
        host.Hold(0xFF14);
        if (c.open) {
            host.Write(0x1024, 0x9C);
            host.Write(0x1000, 0x80);
            host.Write(0x1001, 0x00);
        }
        host.Write(0x0E0F, c.control);
        host.Release(0xFF14);
        ASSERT_TRUE(host.WaitReg(0x0E0F, 0x02, 0x02));
        EXPECT_EQ(host.CommandAndWait(0, 0x1000, 0x80, 0x40), c.programStatus);
        EXPECT_EQ(host.CommandAndWait(1, 0x1000, 128, 0x11), c.programStatus);
        const std::string all = host.AllProblems();
        EXPECT_NE(all.find(c.problem), std::string::npos) << all;
    }
}

// 0x80: the buffer is ready, then the code clears bits 0 and 1 of 0x0E0F and the normal firmware
// runs; a command after 0x80 reaches nothing.
TEST(BootstrapCode, LeaveHandsTheEcToTheFirmware) {
    BootHost host;
    ASSERT_TRUE(host.StartBootstrap());
    host.Command(0, 0, 0, 0x80);
    const uint64_t sent = host.Now();
    host.Command(1, 0x1000, 128, 0x30);
    ASSERT_TRUE(host.WaitReg(0x0E0F, 0x01, 0x00));
    EXPECT_GE(host.Now(), sent + BootstrapCode::kLeaveUs);
    EXPECT_EQ(host.Read(0x0E0F) & 0x03, 0x00);
    EXPECT_EQ(host.Read(host.Status(0)), 0x02);
    EXPECT_EQ(RunningProgram(*host.ec), McuProgram::NormalFirmware);
    EXPECT_TRUE(LeftSafe(*host.ec));
    const std::vector<std::string> problems = host.Problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("command 30 written to RAM1 while the bootstrap code is leaving"),
              std::string::npos)
        << problems[0];
}

// Holding the 8051 without leaving stops the code; released, the selection still in 0x0E0F
// starts it again.
TEST(BootstrapCode, ReleaseWithTheSelectionLeftStartsItAgain) {
    BootHost host;
    ASSERT_TRUE(host.StartBootstrap());
    host.Hold(0xFF14);
    EXPECT_EQ(RunningProgram(*host.ec), McuProgram::None);
    host.Write(0x0E0F, host.Read(0x0E0F) & ~0x02);
    host.Release(0xFF14);
    EXPECT_TRUE(host.WaitReg(0x0E0F, 0x02, 0x02));
    EXPECT_EQ(RunningProgram(*host.ec), McuProgram::BootstrapCode);
}

// The mask ROM starts only with both selection bits as the start writes them; a hold and release
// without the watchdog reset starts it again.
TEST(MaskRomCode, SelectionAndRestart) {
    struct Case {
        uint8_t select, gate;  // 0xF012, 0xF011 at the release
        McuProgram runs;
    };
    const Case cases[] = {
        {0x01, 0x00, McuProgram::MaskRomCode},
        {0x01, 0x01, McuProgram::NormalFirmware},
        {0x00, 0x00, McuProgram::NormalFirmware},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.select} << " " << int{c.gate});
        CodeHost host(kMaskRom7B52);
        host.Hold(0xF010);
        host.Write(0xF012, c.select);
        host.Write(0xF011, c.gate);
        host.Release(0xF010);
        host.Pass(10'000);
        EXPECT_EQ(RunningProgram(*host.ec), c.runs);
    }
    CodeHost host(kMaskRom7B52);
    ASSERT_TRUE(host.StartMaskRom());
    host.Hold(0xF010);
    host.Release(0xF010);
    EXPECT_TRUE(host.WaitReg(0xF012, 0x03, 0x03));
    EXPECT_EQ(RunningProgram(*host.ec), McuProgram::MaskRomCode);
    EXPECT_EQ(host.Read(host.Status(0)), 0x02);
}

// "+bsc" puts the bootstrap code into an erased flash of 4F8x and 4F9x only; a flash kept in the
// state folder keeps what it holds.
TEST(BootstrapCode, BoardPart) {
    struct Case {
        const char* board;
        bool holds;
        const char* error;
    };
    const Case cases[] = {
        {"4f85+bsc", true, nullptr},
        {"4F92+BSC+trim", true, nullptr},
        {"4f85", false, nullptr},
        {"4f70+bsc", false, "chip 4f70 keeps no bootstrap code (4F8x and 4F9x do)"},
        {"7b52+bsc", false, "chip 7b52 keeps no bootstrap code (4F8x and 4F9x do)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard(c.board, error);
        if (c.error) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_NE(board, nullptr) << error;
        const auto* flash = board->Ec(0).FindRegisters<EbdFlashController>();
        EXPECT_EQ(HoldsBootstrapCode(flash->Array().Cells()), c.holds);
    }

    const auto folder =
        std::filesystem::temp_directory_path() / ("bootstrap_part_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard("4f85", error, folder.string());
        board->Ec(0).FindRegisters<EbdFlashController>()->ArrayCells()[0x10] = 0x00;
    }
    std::string error;
    std::unique_ptr<Board> board = MakeBenchBoard("4f85+bsc", error, folder.string());
    const auto cells = board->Ec(0).FindRegisters<EbdFlashController>()->Array().Cells();
    EXPECT_FALSE(HoldsBootstrapCode(cells));
    EXPECT_EQ(cells[0x10], 0x00);
    board.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace bench
