// The RAM buffer protocol as both programs that serve it answer it: the mask-ROM code of 7B52 and
// the bootstrap code of 4F85 and 4F90, each started, commanded and stopped register by register
// through the index window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/bootstrap_code.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_programs.h"
#include "bench/models/mask_rom_code.h"
#include "tests/bench/ec_code_host.h"

namespace bench {
namespace {

using testing::CodeFamily;
using testing::CodeHost;
using testing::CodePattern;
using testing::kBootstrap4F85;
using testing::kBootstrap4F90;
using testing::kMaskRom7B52;

// Timing values unlike the defaults, so that a busy time shows which one it came from.
constexpr EbdFlashTiming kTiming{2, 30, 700, 1100, 9000};

// A host on a board whose EC holds the code (the bootstrap code in its flash) and whose array
// has the timing above.
class Code : public CodeHost {
  public:
    explicit Code(const CodeFamily& family) : CodeHost(family) {
        flash = ec->FindRegisters<EbdFlashController>();
        flash->SetTiming(kTiming);
        if (f.bootstrap) InstallBootstrapCode(*ec);
    }
    McuProgram Kind() const {
        return f.bootstrap ? McuProgram::BootstrapCode : McuProgram::MaskRomCode;
    }
    const RamBuffers& Buffers() const {
        if (f.bootstrap) return ec->FindRegisters<BootstrapCode>()->Buffers();
        return ec->FindRegisters<MaskRomCode>()->Buffers();
    }
    bool HasProblem(const std::string& part) const {
        for (const std::string& line : Problems()) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::string AllProblems() const {
        std::string all;
        for (const std::string& line : Problems())
            all += line + "\n";
        return all;
    }

    EbdFlashController* flash;
};

class RamBufferCode : public ::testing::TestWithParam<CodeFamily> {};

// The code runs from its start to its stop, both buffers ready meanwhile; before and after it the
// normal firmware runs and the EC is left safe.
TEST_P(RamBufferCode, StartAndStopSequences) {
    Code host(GetParam());
    EXPECT_EQ(RunningProgram(*host.ec), McuProgram::NormalFirmware);
    const uint64_t before = host.Now();
    ASSERT_TRUE(host.Start());
    const uint64_t startUs = host.f.bootstrap ? BootstrapCode::kStartUs : MaskRomCode::kStartUs;
    EXPECT_GE(host.Now(), before + startUs) << "up only after its start-up";
    EXPECT_EQ(RunningProgram(*host.ec), host.Kind());
    EXPECT_FALSE(McuHeld(*host.ec));
    EXPECT_EQ(host.Read(host.Status(0)), 0x02);
    EXPECT_EQ(host.Read(host.Status(1)), 0x02);
    ASSERT_EQ(UnsafeState(*host.ec).size(), 1u);
    EXPECT_NE(UnsafeState(*host.ec)[0].find("not the normal firmware"), std::string::npos);

    ASSERT_TRUE(host.Stop());
    EXPECT_EQ(RunningProgram(*host.ec), McuProgram::NormalFirmware);
    EXPECT_TRUE(LeftSafe(*host.ec));
    EXPECT_EQ(host.Problems(), std::vector<std::string>{});
    if (host.f.bootstrap) {
        EXPECT_EQ(host.Read(0x0E0F) & 0x03, 0x00);
    } else {
        EXPECT_EQ(host.Read(0xF012) & 0x03, 0x00) << "the watchdog reset clears the selection";
    }
}

// Each command keeps its buffer busy for its time, from the array's timing, then the status reads
// ready with the command's error code.
TEST_P(RamBufferCode, EachCommandIsBusyForItsTimeThenReady) {
    struct Case {
        bool bootstrap;
        uint8_t command;
        uint32_t address, size;
        uint64_t us;
    };
    const Case cases[] = {
        {false, 0x10, 0x0000, 0x8000, kTiming.chipEraseUs},
        {false, 0x11, 0x1000, 128, kTiming.pageEraseUs},
        {false, 0x20, 0x1000, 128, kTiming.pageProgramUs},
        {false, 0x20, 0x1270, 32, 2 * kTiming.pageProgramUs},  // two pages touched
        {false, 0x30, 0x1000, 100, 100 * kTiming.readUs},
        {true, 0x11, 0x1000, 128, kTiming.pageEraseUs},
        {true, 0x30, 0x1000, 128, 128 * kTiming.readUs},
        {true, 0x40, 0x1100, 0x80, kTiming.pageEraseUs + kTiming.pageProgramUs},
        {true, 0x70, 0, 0, EcCodeFlash::kAnswerUs},  // no normal code header: answered at once
    };
    Code host(GetParam());
    ASSERT_TRUE(host.Start());
    size_t taken = 0;
    for (const Case& c : cases) {
        if (c.bootstrap != host.f.bootstrap) continue;
        ++taken;
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.command} << " at " << c.address);
        host.Command(1, c.address, c.size, c.command);
        const uint64_t start = host.Now();
        EXPECT_EQ(host.Read(host.Status(1)) & 0x02, 0x00) << "busy at once";
        ASSERT_TRUE(host.WaitReady(1));
        EXPECT_GE(host.Now(), start + c.us);
        EXPECT_LT(host.Now(), start + c.us + 3) << "ready at the first poll after its time";
        const uint8_t error = c.command == 0x70 ? 8 : 0;
        EXPECT_EQ(host.Read(host.Status(1)), 0x02 | error << 4);
    }
    EXPECT_EQ(host.Buffers().Log().size(), taken);
}

// The code does one command at a time: a command written while the other buffer's runs waits.
TEST_P(RamBufferCode, CommandsInBothBuffersRunOneAfterTheOther) {
    Code host(GetParam());
    ASSERT_TRUE(host.Start());
    host.Command(0, 0x1000, 128, 0x11);
    const uint64_t first = host.Now();
    host.Command(1, 0x1080, 128, 0x11);
    ASSERT_TRUE(host.WaitReady(1));
    EXPECT_GE(host.Now(), first + 2 * kTiming.pageEraseUs);
    EXPECT_LT(host.Now(), first + 2 * kTiming.pageEraseUs + 3);
    EXPECT_EQ(host.Read(host.Status(0)), 0x02) << "the first was done before the second began";
    EXPECT_EQ(host.Problems().size(), 1u) << "only the state: the code still runs";
}

// The error codes of each code, the status bits 7-4 beside the ready bit. An unknown command is
// also a protocol problem.
TEST_P(RamBufferCode, ErrorCodes) {
    struct Case {
        bool bootstrap;
        uint8_t command;
        uint32_t address, size;
        uint8_t status;
    };
    const Case cases[] = {
        {false, 0x10, 0x0000, 0x8000, 0x02},  // the whole 32 KiB
        {false, 0x10, 0x0080, 0x8000, 0x12},  // not at 0
        {false, 0x10, 0x0000, 0x4000, 0x22},  // not the flash's size
        {false, 0x11, 0x0100, 128, 0x02},
        {false, 0x11, 0x0140, 128, 0x12},  // not a sector's start
        {false, 0x11, 0x8000, 128, 0x12},  // past the flash
        {false, 0x11, 0x0100, 64, 0x22},
        {false, 0x20, 0x7F80, 128, 0x02},
        {false, 0x20, 0x7FC0, 128, 0x32},  // runs past the end
        {false, 0x20, 0x0100, 0, 0x22},
        {false, 0x20, 0x0100, 129, 0x22},
        {false, 0x30, 0x8000, 1, 0x12},
        {false, 0x30, 0x7FFF, 2, 0x32},
        {false, 0x40, 0x1000, 0x80, 0xF2},  // the bootstrap code's commands
        {false, 0x70, 0, 0, 0xF2},
        {false, 0x80, 0, 0, 0xF2},
        {true, 0x11, 0x1000, 128, 0x02},
        {true, 0x11, 0x0F80, 128, 0x42},  // the code itself
        {true, 0x11, 0x1010, 128, 0x12},
        {true, 0x40, 0x1000, 0x80, 0x02},
        {true, 0x40, 0x0000, 0x80, 0x42},
        {true, 0x40, 0x0F80, 0x80, 0x42},
        {true, 0x40, 0x1040, 0x80, 0x12},  // pages only
        {true, 0x40, 0x1000, 0x40, 0x22},  // the size is always 0x80
        {true, 0x40, 0x20000, 0x80, 0x12},
        {true, 0x30, 0x0000, 128, 0x02},  // the code may be read
        {true, 0x30, 0x1FFC0, 128, 0x32},
        {true, 0x30, 0x1000, 0, 0x22},
        {true, 0x10, 0, 0x20000, 0xF2},  // the mask ROM's commands
        {true, 0x20, 0x1000, 128, 0xF2},
    };
    Code host(GetParam());
    ASSERT_TRUE(host.Start());
    size_t unknown = 0;
    for (const Case& c : cases) {
        if (c.bootstrap != host.f.bootstrap) continue;
        SCOPED_TRACE(::testing::Message()
                     << std::hex << int{c.command} << " " << c.address << " " << c.size);
        EXPECT_EQ(host.CommandAndWait(0, c.address, c.size, c.command), c.status);
        if (c.status == 0xF2) ++unknown;
    }
    // The state line (the code still runs), then one line for each unknown command.
    EXPECT_EQ(host.Problems().size(), unknown + 1) << host.AllProblems();
    const std::string code = host.f.bootstrap ? "the bootstrap code" : "the mask-ROM code";
    EXPECT_TRUE(host.HasProblem("(RAM0) is not one " + code + " takes: answered with error 15"))
        << host.AllProblems();
}

// A read protection (a fixture) gives error 5 on both codes.
TEST_P(RamBufferCode, ReadProtectedRangeGivesError5) {
    Code host(GetParam());
    EcCodeFlash& flash = host.f.bootstrap ? host.ec->FindRegisters<BootstrapCode>()->Flash()
                                          : host.ec->FindRegisters<MaskRomCode>()->Flash();
    flash.ProtectReads(0x2000, 0x2100);
    ASSERT_TRUE(host.Start());
    EXPECT_EQ(host.CommandAndWait(0, 0x1FC0, 128, 0x30), 0x52);
    EXPECT_EQ(host.CommandAndWait(0, 0x1F80, 128, 0x30), 0x02);
}

// A write of 300 bytes goes as pieces of 128, 128 and 44 bytes in buffers 0, 1, 0; the mask ROM
// programs the bytes the size says, the bootstrap code always the whole data area, so the last
// page ends with what buffer 0 held from the first piece.
TEST_P(RamBufferCode, A300ByteWriteGoesAs128And128And44) {
    Code host(GetParam());
    ASSERT_TRUE(host.Start());
    const std::vector<uint8_t> image = CodePattern(300);
    ASSERT_TRUE(host.WriteImage(0x1000, image));

    const std::vector<RamBuffers::Record>& log = host.Buffers().Log();
    ASSERT_EQ(log.size(), 3u);
    const uint32_t lastSize = host.f.bootstrap ? 0x80 : 44;
    const uint32_t sizes[] = {0x80, 0x80, lastSize};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].command.buffer, i % 2);
        EXPECT_EQ(log[i].command.address, 0x1000 + 0x80 * i);
        EXPECT_EQ(log[i].command.size, sizes[i]);
        EXPECT_EQ(log[i].command.command, host.f.bootstrap ? 0x40 : 0x20);
    }

    const std::span<const uint8_t> cells = host.flash->Array().Cells();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), cells.begin() + 0x1000));
    EXPECT_EQ(host.ReadImage(0x1000, 300), image);
    const auto tail = cells.subspan(0x1000 + 300, 0x180 - 300);
    if (host.f.bootstrap) {
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), image.begin() + 44));
    } else {
        EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0xFF; }));
    }
    EXPECT_TRUE(host.Stop());
    EXPECT_EQ(host.Problems(), std::vector<std::string>{});
}

// What a host does against the protocol, one scenario each, and the line the buffers log.
TEST_P(RamBufferCode, ProtocolProblems) {
    struct Case {
        const char* name;
        void (*act)(Code& host);
        const char* problem;
    };
    const Case cases[] = {
        {"command before the code runs", [](Code& h) { h.Command(0, 0x1000, 128, 0x30); },
         "command 30 written to RAM0 while the normal firmware runs: nothing takes it"},
        {"command while the 8051 is held",
         [](Code& h) {
             h.Start();
             h.Hold(h.f.mcuReset);
             h.Command(1, 0x1000, 128, 0x30);
         },
         "command 30 written to RAM1 while the 8051 is held in reset: nothing takes it"},
        {"command during the start-up",
         [](Code& h) {
             h.Hold(h.f.mcuReset);
             if (h.f.bootstrap) {
                 h.Write(0x0E0F, 0x31);
             } else {
                 h.Write(0xF012, 0x01);
             }
             h.Write(0xFE80, 0x48);
             h.Release(h.f.mcuReset);
             h.Command(0, 0x1000, 128, 0x30);
         },
         "is still starting: nothing takes it"},
        {"block written while busy",
         [](Code& h) {
             h.Start();
             h.Command(0, 0x1000, 128, 0x11);
             h.Command(0, 0x1080, 128, 0x11);
         },
         "RAM0 command block written while busy with command 11 at 001000"},
        {"data written while busy",
         [](Code& h) {
             h.Start();
             h.Command(1, 0x1000, 128, 0x11);
             h.PutData(1, CodePattern(4));
         },
         "RAM1 data area written while busy with command 11 at 001000"},
        {"data read while the read is busy",
         [](Code& h) {
             h.Start();
             h.Command(0, 0x1000, 128, 0x30);
             h.GetData(0, 4);
         },
         "RAM0 data area read while busy with command 30 at 001000"},
        {"status written with 1",
         [](Code& h) {
             h.Start();
             h.Write(h.Status(0), 0x01);
         },
         "written with 01: a command block clears it with 00"},
        {"held while busy",
         [](Code& h) {
             h.Start();
             h.Command(0, 0x1000, 128, 0x11);
             h.Hold(h.f.mcuReset);
         },
         "stopped while RAM0 was busy with command 11 at 001000: the command was cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Code host(GetParam());
        c.act(host);
        EXPECT_TRUE(host.HasProblem(c.problem)) << host.AllProblems();
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, RamBufferCode,
                         ::testing::Values(kMaskRom7B52, kBootstrap4F85, kBootstrap4F90),
                         [](const ::testing::TestParamInfo<CodeFamily>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace bench
