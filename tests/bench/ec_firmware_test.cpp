// The 8051 of a first-vendor EC and its normal firmware's answers to the reset modes of a flash
// tool, driven through the index window and the keyboard-controller and ACPI ports; the board
// parts that give an EC a dead firmware or clash on those ports.
#include "bench/models/ec_firmware.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/harness/board_catalog.h"
#include "bench/models/ec_programs.h"
#include "bench/models/kbc_ports.h"
#include "platform/platform.h"
#include "tests/bench/ec_code_host.h"

namespace bench {
namespace {

using testing::CodeHost;

constexpr uint16_t kKbcStatus = 0x64;
constexpr uint16_t kAcpiStatus = 0x66;

// A host on a board with one EC of `chipId`; `dead` gives it a firmware that never answers.
class FirmwareHost : public CodeHost {
  public:
    explicit FirmwareHost(uint16_t chipId, bool dead = false)
        : CodeHost(Family(chipId)), firmware(ec->FindRegisters<NormalFirmware>()) {
        firmware->SetDead(dead);
    }
    static testing::CodeFamily Family(uint16_t chipId) {
        const uint16_t reset = (chipId & 0xFFF0) == 0x7B50 ? 0xF010 : 0xFF14;
        return {"", chipId, reset, 0, false, 0};
    }
    // The tool's wait for the keyboard controller's input buffer: 100 reads 30 ms apart.
    bool WaitKbcInput() {
        for (int i = 0; i < 100; ++i) {
            if (!(board.Bus().In8(kKbcStatus) & 0x02)) return true;
            Pass(30'000);
        }
        return false;
    }
    void Kbc(uint8_t command) { board.Bus().Out8(kKbcStatus, command); }
    void Acpi(uint8_t command) { board.Bus().Out8(kAcpiStatus, command); }
    std::string AllProblems() const {
        std::string all;
        for (const std::string& line : Problems())
            all += line + "\n";
        return all;
    }

    NormalFirmware* firmware;
};

// While bit 0 of its reset register is set the 8051 runs nothing; cleared, the normal firmware
// runs again. 7B5x keeps the bit in 0xF010, where 0xFF14 holds nothing.
TEST(Mcu8051, ResetBitHoldsTheCore) {
    struct Case {
        uint16_t chipId;
        uint16_t reg;
        uint16_t notReg;  // a register that holds nothing on this chip (0: none)
    };
    const Case cases[] = {{0x4F85, 0xFF14, 0xF010}, {0x5D10, 0xFF14, 0}, {0x7B52, 0xF010, 0xFF14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.chipId);
        FirmwareHost host(c.chipId);
        if (c.notReg) {
            host.Hold(c.notReg);
            EXPECT_FALSE(McuHeld(*host.ec));
        }
        host.Write(c.reg, 0x40);
        host.Hold(c.reg);
        EXPECT_EQ(host.Read(c.reg), 0x41) << "the other bits keep what the host wrote";
        EXPECT_TRUE(McuHeld(*host.ec));
        EXPECT_EQ(RunningProgram(*host.ec), McuProgram::None);
        ASSERT_EQ(UnsafeState(*host.ec).size(), 1u);
        EXPECT_NE(UnsafeState(*host.ec)[0].find("left held in reset"), std::string::npos);
        host.Release(c.reg);
        EXPECT_EQ(RunningProgram(*host.ec), McuProgram::NormalFirmware);
        EXPECT_TRUE(LeftSafe(*host.ec));
    }
}

// Reset mode 1: 0x02 in 0xFF01 is answered with 0x82 five milliseconds on, by a running and live
// firmware only; a request made while the 8051 is held is answered five milliseconds after it
// runs again.
TEST(Mcu8051, MailboxAnswer) {
    struct Case {
        const char* name;
        bool dead;
        bool heldFor10Ms;
        uint64_t answerUs;  // after the request; 0: never
    };
    const Case cases[] = {
        {"running", false, false, 5000},
        {"held meanwhile", false, true, 10000 + 5000},
        {"dead", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareHost host(0x4F85, c.dead);
        if (c.heldFor10Ms) host.Hold(0xFF14);
        host.Write(0xFF01, 0x02);
        const uint64_t request = host.Now();
        if (c.heldFor10Ms) {
            host.Pass(10000);
            host.Release(0xFF14);
        }
        const bool answered = host.WaitReg(0xFF01, 0xFF, 0x82, 3'500'000);
        EXPECT_EQ(answered, c.answerUs != 0);
        if (!answered) continue;
        EXPECT_GE(host.Now(), request + c.answerUs);
        EXPECT_LT(host.Now(), request + c.answerUs + 20);
        EXPECT_EQ(host.Problems(), std::vector<std::string>{});
    }
}

// Reset mode 2 as a tool runs it, start to end: 0xD8 answered in 0xF710, the 8051 held, later
// released, 0xF710 cleared by the restarted firmware, 0x8C on the ACPI port. Each command byte
// keeps the input buffer full for about a millisecond.
TEST(Mcu8051, ResetMode2) {
    FirmwareHost host(0x4F85);
    ASSERT_TRUE(host.WaitKbcInput());
    host.Kbc(0xD8);
    const uint64_t sent = host.Now();
    EXPECT_TRUE(host.board.Bus().In8(kKbcStatus) & 0x02) << "full right after the byte";
    ASSERT_TRUE(host.WaitPort(kKbcStatus, 0x02, 0x00));
    EXPECT_GE(host.Now(), sent + NormalFirmware::kTakeUs);
    EXPECT_LT(host.Now(), sent + NormalFirmware::kTakeUs + 2);
    host.Pass(100'000);
    ASSERT_TRUE(host.WaitReg(0xF710, 0xFF, 0x02));
    host.Hold(0xFF14);
    EXPECT_TRUE(host.firmware->InFlashMode());

    host.Release(0xFF14);
    const uint64_t released = host.Now();
    EXPECT_EQ(host.Read(0xF710), 0x02) << "until the restarted firmware is up";
    host.Pass(200'000);
    ASSERT_TRUE(host.WaitReg(0xF710, 0xFF, 0x00));
    EXPECT_GE(host.Now(), released + NormalFirmware::kRestartUs);
    EXPECT_FALSE(LeftSafe(*host.ec)) << "the firmware waits for 8C";
    host.Acpi(0x8C);
    ASSERT_TRUE(host.WaitPort(kAcpiStatus, 0x02, 0x00));
    EXPECT_FALSE(host.firmware->InFlashMode());
    EXPECT_TRUE(LeftSafe(*host.ec));
    EXPECT_EQ(host.Problems(), std::vector<std::string>{});
}

// Reset mode 3: 0x8E and 0x9C step the firmware aside, 0x8F lets it go on; a run that ends
// between them leaves it stepped aside.
TEST(Mcu8051, ResetMode3) {
    FirmwareHost host(0x4F85);
    for (uint8_t command : {uint8_t{0x8E}, uint8_t{0x9C}}) {
        ASSERT_TRUE(host.WaitKbcInput());
        host.Kbc(command);
    }
    ASSERT_TRUE(host.WaitKbcInput());
    EXPECT_TRUE(host.firmware->SteppedAside());
    ASSERT_EQ(UnsafeState(*host.ec).size(), 1u);
    EXPECT_NE(UnsafeState(*host.ec)[0].find("left stepped aside"), std::string::npos);
    host.Kbc(0x8F);
    ASSERT_TRUE(host.WaitKbcInput());
    EXPECT_FALSE(host.firmware->SteppedAside());
    EXPECT_EQ(host.Problems(), std::vector<std::string>{});
    ASSERT_EQ(host.firmware->Log().size(), 3u);
    EXPECT_EQ(host.firmware->Log()[2].value, 0x8F);
}

// A dead firmware takes no byte: the input buffer stays full past the tool's wait, and 0xF710
// never answers.
TEST(Mcu8051, DeadFirmwareAnswersNothing) {
    FirmwareHost host(0x4F85, true);
    ASSERT_TRUE(host.WaitKbcInput());
    host.Kbc(0xD8);
    EXPECT_FALSE(host.WaitKbcInput());
    EXPECT_FALSE(host.WaitReg(0xF710, 0xFF, 0x02, 100'000));
    EXPECT_TRUE(host.board.Find<KbcPorts>()->InputFull(kKbcStatus));
}

// A byte sent while the 8051 is held waits in the input buffer; the firmware takes it a
// millisecond after it runs again.
TEST(Mcu8051, HeldFirmwareTakesBytesOnceReleased) {
    FirmwareHost host(0x4F85);
    host.Hold(0xFF14);
    host.Kbc(0x8E);
    host.Pass(50'000);
    EXPECT_TRUE(host.board.Bus().In8(kKbcStatus) & 0x02);
    host.Release(0xFF14);
    const uint64_t released = host.Now();
    ASSERT_TRUE(host.WaitPort(kKbcStatus, 0x02, 0x00));
    EXPECT_GE(host.Now(), released + NormalFirmware::kTakeUs);
    EXPECT_LT(host.Now(), released + NormalFirmware::kTakeUs + 2);
}

// What a host does against the firmware's protocol, one scenario each, and the line logged.
TEST(Mcu8051, FirmwareProblems) {
    struct Case {
        const char* name;
        void (*act)(FirmwareHost& host);
        const char* problem;
    };
    const Case cases[] = {
        {"9C alone", [](FirmwareHost& h) { h.Kbc(0x9C); },
         "KBC command 9C without 8E right before it: the firmware does not step aside"},
        {"8F alone", [](FirmwareHost& h) { h.Kbc(0x8F); },
         "KBC command 8F while the firmware is not stepped aside"},
        {"8C without D8", [](FirmwareHost& h) { h.Acpi(0x8C); },
         "ACPI command 8C without KBC command D8 before it"},
        {"8C before the restart",
         [](FirmwareHost& h) {
             h.Kbc(0xD8);
             h.WaitKbcInput();
             h.Acpi(0x8C);
         },
         "ACPI command 8C while F710 = 02: the firmware was not restarted after D8"},
        {"unknown command", [](FirmwareHost& h) { h.Kbc(0xAA); },
         "KBC command AA on port 64 is not one the firmware takes"},
        {"data byte", [](FirmwareHost& h) { h.board.Bus().Out8(0x60, 0x12); },
         "data byte 12 at port 60: no command asked for one"},
        {"byte into a full buffer",
         [](FirmwareHost& h) {
             h.Kbc(0x8E);
             h.Kbc(0x9C);
         },
         "9C written to port 64 while the input buffer is full: 8E, not yet taken, is lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareHost host(0x4F85);
        c.act(host);
        host.Pass(10'000);
        const std::string all = host.AllProblems();
        EXPECT_NE(all.find(c.problem), std::string::npos) << all;
    }
}

// The watchdog resets the chip: the 8051 released and the normal firmware started when the reset
// is over. The sequence before it is checked; the reset happens all the same.
TEST(Mcu8051, WatchdogReset) {
    struct Write {
        uint16_t reg;
        uint8_t value;
    };
    struct Case {
        const char* name;
        uint16_t chipId;
        bool hold;
        std::vector<Write> writes;
        const char* problem;  // null: none
    };
    const std::vector<Case> cases = {
        {"7B52", 0x7B52, true, {{0xF00E, 0}, {0xFE82, 0}, {0xFE83, 0x10}, {0xFE80, 0x03}}, nullptr},
        {"7B52 not held",
         0x7B52,
         false,
         {{0xF00E, 0}, {0xFE82, 0}, {0xFE83, 0x10}, {0xFE80, 0x03}},
         "watchdog reset (FE80 = 03) while the normal firmware runs: the 8051 was not held first"},
        {"7B52 wrong FE83",
         0x7B52,
         true,
         {{0xF00E, 0}, {0xFE82, 0}, {0xFE83, 0xC0}, {0xFE80, 0x03}},
         "watchdog reset with FE83 = C0, not 10"},
        {"7B52 F00E left",
         0x7B52,
         true,
         {{0xF00E, 1}, {0xFE82, 0}, {0xFE83, 0x10}, {0xFE80, 3}},
         "watchdog reset with F00E = 01, not 00"},
        {"4F85", 0x4F85, true, {{0xFE83, 0xC0}, {0xFE80, 0x01}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareHost host(c.chipId);
        if (c.hold) host.Hold(host.f.mcuReset);
        for (const Write& w : c.writes)
            host.Write(w.reg, w.value);
        EXPECT_EQ(RunningProgram(*host.ec), McuProgram::None) << "in its reset";
        host.Pass(McuCore::kWatchdogResetUs);
        EXPECT_EQ(RunningProgram(*host.ec), McuProgram::NormalFirmware);
        EXPECT_EQ(host.Read(host.f.mcuReset) & 0x01, 0x00);
        const std::vector<std::string> problems = host.Problems();
        if (!c.problem) {
            EXPECT_EQ(problems, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << host.AllProblems();
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
}

// 0x48 in 0xFE80 (the watchdog stopped) resets nothing.
TEST(Mcu8051, WatchdogStopResetsNothing) {
    FirmwareHost host(0x4F85);
    host.Write(0xFE80, 0x48);
    EXPECT_EQ(RunningProgram(*host.ec), McuProgram::NormalFirmware);
    EXPECT_EQ(host.Problems(), std::vector<std::string>{});
}

// The board parts: +deadfw, and one EC's keyboard-controller and ACPI ports on a board.
TEST(Mcu8051, BoardParts) {
    struct Case {
        const char* board;
        const char* error;  // null: the board is made
    };
    const Case cases[] = {
        {"4f85+deadfw", nullptr},
        {"5d10+deadfw+w25x80", nullptr},
        {"5d10@2e,4f85", nullptr},
        {"qun128,4f85",
         "EC 4f85: ports 60, 62, 64 and 66 (keyboard controller, ACPI EC) are held by another "
         "device: a board carries one EC on them"},
        {"4f85,qun128", "the second-vendor EC's ports (0x4E, 0x60-0x6C) are already taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard(c.board, error);
        if (c.error) {
            EXPECT_EQ(board, nullptr);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_NE(board, nullptr) << error;
        const bool dead = std::string(c.board).find("deadfw") != std::string::npos;
        EXPECT_EQ(board->Ec(0).FindRegisters<NormalFirmware>()->Dead(), dead);
    }

    // The first EC of two holds the ports: its firmware takes the byte.
    std::string error;
    std::unique_ptr<Board> two = MakeBenchBoard("5d10@2e,4f85", error);
    two->Bus().Out8(kKbcStatus, 0x8E);
    two->Clock().AdvanceUs(10'000);
    EXPECT_EQ(two->Bus().In8(kKbcStatus) & 0x02, 0x00);
    EXPECT_EQ(two->Ec(0).FindRegisters<NormalFirmware>()->Log().size(), 1u);
    EXPECT_EQ(two->Ec(1).FindRegisters<NormalFirmware>()->Log().size(), 0u);
}

// A bench run that ends with the 8051 held says so in its summary.
TEST(Mcu8051, BenchRunSummaryTellsOfAnEcLeftHeld) {
    char name[] = "tool";
    char* argv[] = {name, nullptr};
    auto holdAndEnd = [](int, char**) {
        plat::Out8(0xFF2D, 0xFF);
        plat::Out8(0xFF2E, 0x14);
        plat::Out8(0xFF2F, 0x01);
        return 0;
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunInBenchMode({"4f85"}, holdAndEnd, 1, argv), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(", 1 protocol problem\nbench problem: EC 4F85: 8051: left held in reset "
                       "(bit 0 of FF14 set)\n"),
              std::string::npos)
        << err;
}

}  // namespace
}  // namespace bench
