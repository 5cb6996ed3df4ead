// zelflash through a program on the EC itself (the mask-ROM code of 7B52, the bootstrap code of
// 4F85) and with the reset modes and the fixed-code UPM word, on bench boards whose models were
// written from the hardware's side: images written, verified and dumped, the pieces and commands
// the buffers take, the errors the codes report, and the EC left running its own firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "bench/models/bootstrap_code.h"
#include "bench/models/bootstrap_image.h"
#include "bench/models/ec_firmware.h"
#include "bench/models/ec_programs.h"
#include "bench/models/kbc_ports.h"
#include "bench/models/mask_rom_code.h"
#include "platform/platform.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/flashtool/program_files.h"

namespace {

using test::Count;
using test::Has;
using test::ReadFile;
using test::RunOn;
using test::TempPath;
using test::WriteFile;

constexpr uint32_t kBootstrapEnd = 0x1000;

const test::FlashTarget& MaskTarget() {
    static const test::FlashTarget t = test::RamBufferTargets()[0];
    return t;
}
const test::FlashTarget& BscTarget() {
    static const test::FlashTarget t = test::RamBufferTargets()[1];
    return t;
}

const bench::RamBuffers& BuffersOf(bench::Board& board) {
    if (auto* mask = board.Ec().FindRegisters<bench::MaskRomCode>()) return mask->Buffers();
    return board.Ec().FindRegisters<bench::BootstrapCode>()->Buffers();
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// The image as the flash holds it after an update: the bootstrap code keeps its own 4 KiB.
std::vector<uint8_t> Expected(const test::FlashTarget& t, const std::vector<uint8_t>& before,
                              const std::vector<uint8_t>& image) {
    std::vector<uint8_t> expected = image;
    if (&t == &BscTarget())
        std::copy(before.begin(), before.begin() + kBootstrapEnd, expected.begin());
    return expected;
}

class EachRamEngine : public ::testing::TestWithParam<int> {
  protected:
    const test::FlashTarget& Target() const { return GetParam() == 0 ? MaskTarget() : BscTarget(); }
};

// Written and verified in one run, verified and dumped in later ones; the bootstrap code's own
// 4 KiB stay as they were, and every run leaves the EC running its own firmware.
TEST_P(EachRamEngine, WritesVerifiesAndDumps) {
    const test::FlashTarget& t = Target();
    bench::Board board;
    t.make(board);
    const std::vector<uint8_t> before = t.contents(board);
    const std::vector<uint8_t> image = test::SealedImage(t.size, 0x21);
    const std::string img = WriteFile("ram_img.bin", image);
    const std::string out = TempPath("ram_out.bin");
    std::remove(out.c_str());

    bench::RunResult update = RunOn(board, t, {"/w", img, "/v"});
    EXPECT_EQ(update.status, 0) << update.output;
    const std::vector<uint8_t> expected = Expected(t, before, image);
    EXPECT_TRUE(t.contents(board) == expected);
    EXPECT_TRUE(bench::LeftSafe(board.Ec())) << bench::UnsafeState(board.Ec())[0];

    bench::RunResult verify = RunOn(board, t, {"/v", img});
    EXPECT_EQ(verify.status, 0) << verify.output;
    bench::RunResult dump = RunOn(board, t, {"/d", out});
    EXPECT_EQ(dump.status, 0) << dump.output;
    EXPECT_TRUE(ReadFile(out) == expected);
    EXPECT_EQ(board.Problems(), std::vector<std::string>{});
    std::remove(img.c_str());
    std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Zelflash, EachRamEngine, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(p.param == 0 ? "MaskRom" : "BootstrapCode");
                         });

struct Piece {
    uint8_t command;
    uint32_t address;
    uint32_t size;
    bool operator==(const Piece&) const = default;
};

// 300 bytes at 0x1000 go out as pieces of 128, 128 and 44 bytes. The bootstrap code's size is
// 0x80 for each, and its short last piece is padded with erased bytes, never with what the data
// area held before. The 300 bytes are a normal code that carries its own header, which the
// update through the bootstrap code checks first.
TEST(Zelflash, AWriteGoesOutInPiecesOf128Bytes) {
    struct Case {
        const test::FlashTarget* target;
        uint8_t command;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {&MaskTarget(), 0x20, {{0x20, 0x1000, 0x80}, {0x20, 0x1080, 0x80}, {0x20, 0x1100, 0x2C}}},
        {&BscTarget(), 0x40, {{0x40, 0x1000, 0x80}, {0x40, 0x1080, 0x80}, {0x40, 0x1100, 0x80}}},
    };
    std::vector<uint8_t> sealed = test::Image(BscTarget().size, 0x44);
    bench::SealNormalCode(sealed, 300);
    const std::vector<uint8_t> image(sealed.begin() + 0x1000, sealed.begin() + 0x1000 + 300);
    const std::string img = WriteFile("ram_300.bin", image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target->name);
        bench::Board board;
        c.target->make(board);
        bench::RunResult r = RunOn(board, *c.target, {"/w0", img, "1000", "112b"});
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<Piece> pieces;
        for (const bench::RamBuffers::Record& rec : BuffersOf(board).Log()) {
            if (rec.command.command == c.command)
                pieces.push_back({rec.command.command, rec.command.address, rec.command.size});
        }
        EXPECT_EQ(pieces, c.pieces);
        const std::vector<uint8_t> flash = c.target->contents(board);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0x1000));
        EXPECT_TRUE(std::all_of(flash.begin() + 0x112C, flash.begin() + 0x1180,
                                [](uint8_t b) { return b == 0xFF; }));
    }
    std::remove(img.c_str());
}

// A flash whose checksum does not hold fails the verify, whose bytes all match: the file gives a
// new header and half of the code it sums, the flash keeps the other half of another image, and
// only the bootstrap code's check sees them together. Its status 0x92 (ready, error 9) is named
// once.
TEST(Zelflash, TheBootstrapCodeRefusesAnImageWithABadChecksum) {
    const test::FlashTarget& t = BscTarget();
    bench::Board board;
    t.make(board);
    std::vector<uint8_t> image = test::SealedImage(t.size, 0x21);
    image.resize(t.size / 2);
    const std::string img = WriteFile("ram_bad.bin", image);
    bench::RunResult r = RunOn(board, t, {"/w0", img, "0", Hex(t.size / 2 - 1), "/v"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.output, "ERR: Bad checksum(9)\n")) << r.output;
    EXPECT_EQ(Count(r.output, "Bootstrap code failed to verify checksum.\n"), 1u) << r.output;
    EXPECT_FALSE(Has(r.output, "Time = "));
    EXPECT_TRUE(bench::LeftSafe(board.Ec())) << bench::UnsafeState(board.Ec())[0];
    std::remove(img.c_str());
}

// A read the code answers with an error fails: its data area holds no flash contents. Without
// the check the bootstrap code's dump would have written whatever the area held.
TEST(Zelflash, AReadTheCodeRefusesFailsTheDump) {
    for (const test::FlashTarget* t : {&MaskTarget(), &BscTarget()}) {
        SCOPED_TRACE(t->name);
        bench::Board board;
        t->make(board);
        if (auto* mask = board.Ec().FindRegisters<bench::MaskRomCode>())
            mask->Flash().ProtectReads(0x2000, 0x2100);
        if (auto* bsc = board.Ec().FindRegisters<bench::BootstrapCode>())
            bsc->Flash().ProtectReads(0x2000, 0x2100);
        const std::string out = TempPath("ram_protected.bin");
        std::remove(out.c_str());
        bench::RunResult r = RunOn(board, *t, {"/d", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.output, "ERR: Read protected")) << r.output;
        EXPECT_TRUE(Has(r.output, "Failed to read flash\n")) << r.output;
        EXPECT_TRUE(ReadFile(out).empty());
        EXPECT_TRUE(bench::LeftSafe(board.Ec())) << bench::UnsafeState(board.Ec())[0];
    }
}

// A status byte that never shows ready.
class StuckStatus : public bench::RegisterDevice {
  public:
    uint8_t ReadRegister(uint16_t) override { return 0x00; }
    void WriteRegister(uint16_t, uint8_t) override {}
};

// A buffer that never comes ready ends the wait after three to four seconds of the clock.
TEST(Zelflash, ABufferThatNeverComesReadyTimesOut) {
    const test::FlashTarget& t = MaskTarget();
    bench::Board board;
    t.make(board);
    StuckStatus stuck;
    board.Ec().AttachRegisters(0x80F6, 1, &stuck);
    board.Ec().AttachRegisters(0x81F6, 1, &stuck);
    const std::string out = TempPath("ram_stuck.bin");
    const uint64_t start = board.Clock().NowUs();
    bench::RunResult r = RunOn(board, t, {"/d", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Count(r.output, "_GetReadyRam() timed out\n"), 1u) << r.output;
    const uint64_t took = board.Clock().NowUs() - start;
    EXPECT_GE(took, 3000000u);
    EXPECT_LT(took, 5000000u);
    // The stop does not need the buffers: the chip's firmware runs again.
    EXPECT_TRUE(bench::LeftSafe(board.Ec())) << bench::UnsafeState(board.Ec())[0];
}

TEST(Zelflash, TheBootstrapCodeRefusesAChipErase) {
    bench::Board board;
    bench::RunResult r =
        bench::RunProgram(board, ZelflashMain, {"zelflash", "/fake", "4f85", "/bsc", "/e"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.output, "Chip-erase not supported when using bootstrap code\n")) << r.output;
}

// ---- Reset modes ------------------------------------------------------------------------------

std::vector<std::string> TakenBytes(bench::Board& board) {
    std::vector<std::string> bytes;
    for (const bench::NormalFirmware::Taken& t :
         board.Ec().FindRegisters<bench::NormalFirmware>()->Log()) {
        char text[16];
        std::snprintf(text, sizeof text, "%02X<-%02X", t.port, t.value);
        bytes.push_back(text);
    }
    return bytes;
}

// Each mode's requests at the start and its release at the end, with a small update between;
// the EC runs its own firmware again afterwards.
TEST(Zelflash, EachResetModeStepsTheFirmwareAsideAndLetsItGo) {
    struct Case {
        std::vector<std::string> modes;
        std::vector<std::string> taken;  // bytes the firmware took from its ports
    };
    const Case cases[] = {
        {{"/r0"}, {}},
        {{"/r1"}, {}},
        {{"/r2"}, {"64<-D8", "66<-8C"}},
        {{"/r3"}, {"64<-8E", "64<-9C", "64<-8F"}},
        {{"/r2", "/r0"}, {}},
    };
    const test::FlashTarget t = test::EmbeddedTargets()[1];  // 4F85
    const std::vector<uint8_t> image = test::Image(0x1000, 0x12);
    const std::string img = WriteFile("ram_modes.bin", image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes[0]);
        bench::Board board;
        t.make(board);
        std::vector<std::string> words{"/w0", img, "2000", "2fff", "/v0", img, "2000", "2fff"};
        words.insert(words.end(), c.modes.begin(), c.modes.end());
        bench::RunResult r = RunOn(board, t, words);
        EXPECT_EQ(r.status, 0) << r.output;
        board.RunOn();
        EXPECT_EQ(TakenBytes(board), c.taken);
        EXPECT_TRUE(bench::LeftSafe(board.Ec())) << bench::UnsafeState(board.Ec())[0];
        EXPECT_EQ(board.Problems(), std::vector<std::string>{});
    }
    std::remove(img.c_str());
}

// Mode 3's settings go to the connection the flash work uses.
TEST(Zelflash, ResetMode3SetsItsRegisters) {
    const test::FlashTarget t = test::EmbeddedTargets()[1];
    bench::Board board;
    t.make(board);
    board.Ec().Poke(0xF028, 0x01);
    board.Ec().Poke(0xFC00, 0x02);
    const std::string img = WriteFile("ram_r3.bin", test::Image(0x100, 1));
    bench::RunResult r = RunOn(board, t, {"/w0", img, "0", "ff", "/r3"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(board.Ec().Peek(0xF028), 0x09);
    EXPECT_EQ(board.Ec().Peek(0xFC00), 0x82);
    EXPECT_EQ(board.Ec().Peek(0xFE89), 0x09);
    std::remove(img.c_str());
}

// A firmware that never answers fails the open after the wait's time-out: the flash is never
// touched and the 8051 is not left held. The exit undoes only what the entry did, and never
// writes into a keyboard-controller input buffer that is still full (the model's problem).
TEST(Zelflash, AResetModeTheFirmwareNeverAnswersFailsBeforeTheFlash) {
    struct Case {
        const char* mode;
        bool bufferFull;  // a byte the firmware never took waits in port 0x64's input buffer
        const char* line;
        std::vector<std::string> commands;  // bytes written to the ports 0x64 and 0x66
    };
    const Case cases[] = {
        {"/r1", false, "Wait reg/SRAM ([FF01] & FF) == 82 timeout!\n", {}},
        {"/r2", false, "Wait port 64 bitMask 02 to be 00 timeout!\n", {"64<-D8", "66<-8C"}},
        {"/r2", true, "Wait port 64 bitMask 02 to be 00 timeout!\n", {}},
        {"/r3", false, "Wait port 64 bitMask 02 to be 00 timeout!\n", {"64<-8E"}},
        {"/r3", true, "Wait port 64 bitMask 02 to be 00 timeout!\n", {}},
    };
    const test::FlashTarget t = test::EmbeddedTargets()[1];
    const std::vector<uint8_t> image = test::Image(0x1000, 0x12);
    const std::string img = WriteFile("ram_dead.bin", image);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.bufferFull ? " with the buffer full" : ""));
        bench::Board board;
        t.make(board);
        board.Ec().FindRegisters<bench::NormalFirmware>()->SetDead(true);
        if (c.bufferFull)
            board.Find<bench::KbcPorts>()->Out8(bench::KbcPorts::kKbcCommandPort, 0xAA);
        std::vector<std::string> commands;
        board.Bus().SetTrace([&commands](const bench::PortEvent& e) {
            if (!e.write || (e.port != 0x64 && e.port != 0x66)) return;
            char text[16];
            std::snprintf(text, sizeof text, "%02X<-%02X", e.port, e.value);
            commands.push_back(text);
        });
        const std::vector<uint8_t> before = t.contents(board);
        bench::RunResult r = RunOn(board, t, {"/w", img, c.mode});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.output, c.line)) << r.output;
        EXPECT_FALSE(Has(r.output, "Update : ")) << r.output;
        EXPECT_TRUE(t.contents(board) == before);
        EXPECT_FALSE(bench::McuHeld(board.Ec()));
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(board.Problems(), std::vector<std::string>{});
    }
    std::remove(img.c_str());
}

// A kernel driver on the keyboard controller's or the ACPI EC's port (Linux).
struct KernelDriver {
    static bool Holds(void* ctx, uint16_t first, uint16_t count, char* owner, size_t cap) {
        auto* self = static_cast<KernelDriver*>(ctx);
        if (self->port < first || self->port >= first + count) return false;
        plat::CopyText(owner, cap, "i8042 kbd");
        return true;
    }
    uint16_t port;
    plat::KernelPortsOps ops{this, Holds};
    explicit KernelDriver(uint16_t held) : port(held) { plat::InstallKernelPorts(&ops); }
    ~KernelDriver() { plat::InstallKernelPorts(nullptr); }
};

// Modes 2 and 3 refuse a port a kernel driver holds, before the EC is touched, unless
// /kernel_kbc says to go on.
TEST(Zelflash, ResetModesRefuseAPortAKernelDriverHolds) {
    if (!plat::KernelDrivesPorts()) GTEST_SKIP() << "no kernel drives the ports here";
    struct Case {
        uint16_t held;
        std::vector<std::string> words;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {0x64, {"/r2"}, 1, "Port 64h is held by the kernel's driver \"i8042 kbd\""},
        {0x66, {"/r2"}, 1, "Port 66h is held by the kernel's driver \"i8042 kbd\""},
        {0x64, {"/r3"}, 1, "Port 64h is held by the kernel's driver \"i8042 kbd\""},
        {0x66, {"/r3"}, 0, ""},  // mode 3 never writes port 0x66
        {0x64,
         {"/r2", "/kernel_kbc"},
         0,
         "The kernel's driver \"i8042 kbd\" holds port 64h; going on as /kernel_kbc asks.\n"},
    };
    const test::FlashTarget t = test::EmbeddedTargets()[1];
    const std::string img = WriteFile("ram_kernel.bin", test::Image(0x100, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0] + " with " + Hex(c.held));
        KernelDriver driver(c.held);
        bench::Board board;
        t.make(board);
        std::vector<std::string> words{"/w0", img, "0", "ff"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        bench::RunResult r = RunOn(board, t, words);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_TRUE(Has(r.output, c.line)) << r.output;
        if (c.status == 1) {
            EXPECT_EQ(board.Bus().Counters().Total(), 0u);
        }
    }
    std::remove(img.c_str());
}

// ---- Fixed-code UPM word ------------------------------------------------------------------------

uint16_t UpmWord(const std::vector<uint8_t>& flash) {
    return static_cast<uint16_t>(flash[0xF80] | flash[0xF81] << 8);
}

// The image's own word never reaches the flash: 0xAAAA while the update runs, 0xFFFF once it
// succeeded; a later verify meets the difference at 0xF80.
TEST(Zelflash, TheUpmWordMarksAnUpdateUnderWay) {
    const test::FlashTarget t = test::EmbeddedTargets()[1];
    bench::Board board;
    t.make(board);
    std::vector<uint8_t> image = test::Image(t.size, 0x3C);
    image[0xF80] = 0x34;
    image[0xF81] = 0x12;
    const std::string img = WriteFile("ram_upm.bin", image);
    bench::RunResult r = RunOn(board, t, {"/w", img, "/fix"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<uint8_t> flash = t.contents(board);
    EXPECT_EQ(UpmWord(flash), 0xFFFF);
    flash[0xF80] = 0x34;
    flash[0xF81] = 0x12;
    EXPECT_TRUE(flash == image);

    bench::RunResult verify = RunOn(board, t, {"/v", img});
    EXPECT_EQ(verify.status, 1);
    EXPECT_TRUE(Has(verify.output, "Data mismatch at offset 0xF80, expect: 0x34, got: 0xFF.\n"))
        << verify.output;

    // Stopped halfway, the update leaves the word at 0xAAAA.
    bench::InterruptAtPortOp(board, 200000);
    bench::RunResult stopped = RunOn(board, t, {"/w", img, "/fix"});
    EXPECT_EQ(stopped.status, 1) << stopped.output;
    EXPECT_EQ(UpmWord(t.contents(board)), 0xAAAA);
    std::remove(img.c_str());
}

// The word goes to AAAA by programming alone where its bytes are erased or hold AA already, and
// through the sector's erase otherwise; on every engine the flash takes each step as it comes
// (no byte programmed that was not erased), and the update ends with the image and the word FFFF.
TEST(Zelflash, EveryEngineSetsTheUpmWordAsItsFlashTakesIt) {
    std::vector<test::FlashTarget> targets = test::SpiTargets();
    for (const test::FlashTarget& t : test::EmbeddedTargets())
        targets.push_back(t);
    targets.push_back(MaskTarget());
    const std::vector<uint8_t> image = test::Image(0x1000, 0x5A);
    const std::string img = WriteFile("ram_upm_all.bin", image);
    const uint8_t oldWords[][2] = {{0xFF, 0xFF}, {0xFF, 0xAA}, {0xAA, 0xFF}, {0x34, 0x12}};
    for (const test::FlashTarget& t : targets) {
        for (const auto& word : oldWords) {
            SCOPED_TRACE(t.name + " with " + Hex(word[0] | word[1] << 8));
            bench::Board board;
            t.make(board);
            std::vector<uint8_t> before = test::Image(t.size, 0x11);
            before[0xF80] = word[0];
            before[0xF81] = word[1];
            t.load(board, before);
            bench::RunResult r = RunOn(board, t, {"/fix", "/w0", img, "0", "fff"});
            EXPECT_EQ(r.status, 0) << r.output;
            std::vector<uint8_t> want = before;
            std::copy(image.begin(), image.end(), want.begin());
            want[0xF80] = want[0xF81] = 0xFF;
            EXPECT_TRUE(t.contents(board) == want);
            EXPECT_EQ(board.Problems(), std::vector<std::string>{});
        }
    }
    std::remove(img.c_str());
}

}  // namespace
