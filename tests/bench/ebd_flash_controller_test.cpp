#include "bench/models/ebd_flash_controller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/harness/board.h"
#include "platform/platform.h"
#include "tests/bench/window_access.h"

namespace bench {
namespace {

using testing::WindowRead;
using testing::WindowWrite;

constexpr uint16_t kBase = IndexWindow::kDefaultBase;
constexpr uint16_t kNoHigh = 0;

// Each family's embedded-flash registers and the way its status bit says busy, as the chip's
// register map gives them.
struct Family {
    uint16_t chipId;
    uint16_t ctrl, cmd, adrL, adrM, adrH, data;
    uint8_t busyMask, busyValue;  // (ctrl & busyMask) == busyValue while busy
};

constexpr Family kFamilies[] = {
    {0x4F70, 0xFEAD, 0xFEAC, 0xFEA8, 0xFEA9, 0xFEAA, 0xFEAB, 0x02, 0x02},
    {0x4F85, 0xFEAD, 0xFEAC, 0xFEA8, 0xFEA9, 0xFEAA, 0xFEAB, 0x02, 0x02},
    {0x4F90, 0xFEAD, 0xFEAC, 0xFEA8, 0xFEA9, 0xFEAA, 0xFEAB, 0x02, 0x02},
    {0x6E01, 0xFEAD, 0xFEAC, 0xFEA8, 0xFEA9, 0xFEAA, 0xFEAB, 0x02, 0x02},
    {0x7B52, 0xFEA0, 0xFEA7, 0xFEA8, 0xFEA9, kNoHigh, 0xFEAB, 0x80, 0x00},
    {0x0C51, 0x0407, 0x0406, 0x0402, 0x0403, 0x0404, 0x0405, 0x02, 0x02},
};

const Family& FamilyOf(uint16_t chipId) {
    for (const Family& f : kFamilies) {
        if (f.chipId == chipId) return f;
    }
    return kFamilies[0];
}

// A board with one EC and its embedded-flash controller, driven as a tool drives it: every
// register access goes through the index window and costs its port cycles.
class Host {
  public:
    explicit Host(uint16_t chipId)
        : f(FamilyOf(chipId)),
          ec(board.AddIndexedEc(chipId)),
          flash(AddEbdFlashController(*ec, board.Clock())) {}

    uint8_t Read(uint16_t addr) { return WindowRead(board.Bus(), kBase, addr); }
    void Write(uint16_t addr, uint8_t value) { WindowWrite(board.Bus(), kBase, addr, value); }

    void SetAddress(uint32_t address) {
        Write(f.adrL, static_cast<uint8_t>(address));
        Write(f.adrM, static_cast<uint8_t>(address >> 8));
        if (f.adrH != kNoHigh) Write(f.adrH, static_cast<uint8_t>(address >> 16));
    }
    bool PollBusy() { return (Read(f.ctrl) & f.busyMask) == f.busyValue; }
    // 0x90, then polls until ready (at most `maxPolls`), then the data register.
    uint8_t ReadInfo(int maxPolls = 100) {
        Write(f.cmd, 0x90);
        for (int i = 0; i < maxPolls && PollBusy(); ++i) {
        }
        return Read(f.data);
    }
    uint64_t Now() { return board.Clock().NowUs(); }

    const Family& f;
    Board board;
    EcChip* ec;
    EbdFlashController* flash;
};

class EbdFlashFamilyTest : public ::testing::TestWithParam<Family> {};

// After 0x90 the status bit shows busy exactly until the read time has passed on the virtual
// clock, and then the data register holds the byte at the latched address.
TEST_P(EbdFlashFamilyTest, BusyForTheReadTimeThenTheByteIsInTheDataRegister) {
    Host host(GetParam().chipId);
    ASSERT_NE(host.flash, nullptr);
    host.flash->SetInfoByte(3, 0x7F, 0xA5);
    host.flash->SetReadUs(40);
    host.SetAddress(0x1FF);
    host.Write(host.f.cmd, 0x90);
    const uint64_t start = host.Now();

    uint64_t busyPolls = 0;
    while (host.PollBusy()) {
        ASSERT_LT(host.Now(), start + 40);  // busy only within the read time
        ++busyPolls;
    }
    EXPECT_GE(host.Now(), start + 40);
    EXPECT_LT(host.Now(), start + 40 + 3);  // ready at the first poll after it
    EXPECT_GT(busyPolls, 0u);
    EXPECT_EQ(host.Read(host.f.data), 0xA5);

    EbdFlashCounters c = host.flash->Counters();
    EXPECT_EQ(c.readsDone, 1u);
    EXPECT_EQ(c.commands, 1u);
    EXPECT_EQ(c.busyPolls, busyPolls);
    EXPECT_EQ(host.board.Problems(), std::vector<std::string>{});
}

// The host's bits of the control register stay as written; the status bit shows the
// controller's state whatever the host writes into it.
TEST_P(EbdFlashFamilyTest, ControlRegisterKeepsTheHostsBitsBesideTheStatusBit) {
    Host host(GetParam().chipId);
    const uint8_t mask = host.f.busyMask;
    const uint8_t idle = static_cast<uint8_t>(host.f.busyValue ^ mask);
    host.Write(host.f.ctrl, 0x08);
    EXPECT_EQ(host.Read(host.f.ctrl), 0x08 | idle);
    host.Write(host.f.ctrl, 0xFF);
    EXPECT_EQ(host.Read(host.f.ctrl), (0xFF & ~mask) | idle);

    host.Write(host.f.ctrl, 0x08);
    host.flash->SetReadUs(1000);
    host.Write(host.f.cmd, 0x90);
    EXPECT_EQ(host.Read(host.f.ctrl), 0x08 | host.f.busyValue);
    host.Write(host.f.ctrl, static_cast<uint8_t>(0x08 | idle));  // cannot make it look ready
    EXPECT_EQ(host.Read(host.f.ctrl), 0x08 | host.f.busyValue);
}

// The controller never carries the address on: at 0x1FF -> 0x200 the host writes the low byte
// and then the middle byte, and one that skips the middle byte reads page 2's byte from 0x100.
TEST_P(EbdFlashFamilyTest, AddressLatchesWhatTheHostWritesAcrossAPageBoundary) {
    Host host(GetParam().chipId);
    struct Placed {
        uint32_t page, offset;
        uint8_t value;
    };
    for (const Placed& p : {Placed{2, 0x00, 0x11}, Placed{3, 0x7F, 0x22}, Placed{4, 0x00, 0x33},
                            Placed{4, 0x01, 0x44}}) {
        ASSERT_TRUE(host.flash->SetInfoByte(p.page, p.offset, p.value));
    }
    host.SetAddress(0x1FF);
    EXPECT_EQ(host.ReadInfo(), 0x22);
    host.Write(host.f.adrL, 0x00);
    host.Write(host.f.adrM, 0x02);
    EXPECT_EQ(host.flash->Address(), 0x200u);
    EXPECT_EQ(host.ReadInfo(), 0x33);
    host.Write(host.f.adrL, 0x01);
    EXPECT_EQ(host.ReadInfo(), 0x44);
    EXPECT_EQ(host.Read(host.f.adrL), 0x01);
    EXPECT_EQ(host.Read(host.f.adrM), 0x02);

    host.SetAddress(0x1FF);
    host.ReadInfo();
    host.Write(host.f.adrL, 0x00);
    EXPECT_EQ(host.ReadInfo(), 0x11);
    EXPECT_EQ(host.flash->Counters().readsDone, 5u);
    EXPECT_EQ(host.board.Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Families, EbdFlashFamilyTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& param) {
                             char name[8];
                             std::snprintf(name, sizeof name, "Id%04X", param.param.chipId);
                             return std::string(name);
                         });

// 0xFEAA is the high address byte on every family but 7B5x, where it is the byte to program and
// the address stays 16 bits.
TEST(EbdFlashTest, HighAddressByteCountsExceptOn7B5x) {
    struct Case {
        uint16_t chipId;
        uint32_t address;
        uint8_t byte;
        size_t problems;  // a read outside the information area is one
    };
    const Case cases[] = {{0x7B52, 0x0105, 0x66, 0}, {0x4F85, 0x010105, 0xFF, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.chipId);
        Host host(c.chipId);
        host.flash->SetInfoByte(2, 0x05, 0x66);
        host.Write(0xFEAA, 0x01);
        host.Write(host.f.adrL, 0x05);
        host.Write(host.f.adrM, 0x01);
        EXPECT_EQ(host.flash->Address(), c.address);
        EXPECT_EQ(host.ReadInfo(), c.byte);
        EXPECT_EQ(host.board.Problems().size(), c.problems);
    }
}

// Every misuse is one line in the board's problems, and a read already running goes on as if the
// misuse had not happened.
TEST(EbdFlashTest, MisuseIsOneProblemLineEach) {
    struct Case {
        const char* what;
        uint16_t chipId;
        std::function<void(Host&)> act;
        std::string line;
        int dataAfter;  // the data register once the controller is ready; -1: not checked
        uint32_t addressAfter = 0x180;
    };
    const auto startRead = [](Host& h) {
        h.flash->SetReadUs(1000);
        h.SetAddress(0x180);
        h.Write(h.f.cmd, 0x90);
    };
    const Case cases[] = {
        {"unknown command", 0x4F85, [](Host& h) { h.Write(h.f.cmd, 0x55); },
         "EC 4F85: embedded flash: unknown command 55", -1},
        {"data read while busy", 0x4F85,
         [&](Host& h) {
             startRead(h);
             EXPECT_EQ(h.Read(h.f.data), 0x00);  // still the byte of the read before
         },
         "EC 4F85: embedded flash: data register FEAB read while busy reading 000180", 0x3C},
        {"data read while busy", 0x7B52,
         [&](Host& h) {
             startRead(h);
             h.Read(h.f.data);
         },
         "EC 7B52: embedded flash: data register FEAB read while busy reading 000180", 0x3C},
        {"command while busy", 0x6E01,
         [&](Host& h) {
             startRead(h);
             h.Write(h.f.cmd, 0x90);
         },
         "EC 6E01: embedded flash: command 90 written while busy reading 000180", 0x3C},
        {"low address while busy", 0x4F90,
         [&](Host& h) {
             startRead(h);
             h.Write(h.f.adrL, 0x00);
         },
         "EC 4F90: embedded flash: address register FEA8 written while busy reading 000180", 0x3C},
        {"high address while busy", 0x4F70,
         [&](Host& h) {
             startRead(h);
             h.Write(h.f.adrH, 0x01);
         },
         "EC 4F70: embedded flash: address register FEAA written while busy reading 000180", 0x3C},
        {"outside the information area", 0x4F85,
         [](Host& h) {
             h.SetAddress(0x400);
             h.ReadInfo();
         },
         "EC 4F85: embedded flash: information read at 000400 is outside the 1024-byte "
         "information area",
         0xFF, 0x400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(c.chipId);
        host.flash->SetInfoByte(3, 0x00, 0x3C);
        c.act(host);
        EXPECT_EQ(host.board.Problems(), std::vector<std::string>{c.line});
        if (c.dataAfter < 0) continue;
        host.board.Clock().AdvanceUs(1000);
        EXPECT_EQ(host.Read(host.f.data), c.dataAfter);
        EXPECT_EQ(host.flash->Address(), c.addressAfter) << "a write while busy is not taken";
    }
}

// With the default read time and one-microsecond port cycles a tool's poll over the window sees
// busy once a byte: the shape a benchmark of trim loading shows.
TEST(EbdFlashTest, CountersOfAWindowReadAtTheDefaultTime) {
    Host host(0x4F85);
    host.flash->LoadTrimmedPart();
    host.SetAddress(0x80);
    std::vector<uint8_t> bytes;
    for (uint32_t a = 0x80; a < 0x89; ++a) {
        host.Write(host.f.adrL, static_cast<uint8_t>(a));
        bytes.push_back(host.ReadInfo());
    }
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x5A, 0xB6, 0x9D, 0x4E, 0x01, 0x73, 0x8A, 0x52, 0xC4}));
    EbdFlashCounters c = host.flash->Counters();
    EXPECT_EQ(c.readsDone, 9u);
    EXPECT_EQ(c.commands, 9u);
    EXPECT_EQ(c.busyPolls, 9u);
}

// A fresh part is erased; the trimmed part has both markers saying its trim is valid.
TEST(EbdFlashTest, ErasedAndTrimmedInformationAreas) {
    Host host(0x4F85);
    host.SetAddress(0x80);
    EXPECT_EQ(host.ReadInfo(), 0xFF);
    host.flash->LoadTrimmedPart();
    EXPECT_EQ(host.ReadInfo(), 0x5A);
    host.SetAddress(0x1FF);
    EXPECT_NE(host.ReadInfo(), 0x00);
    EXPECT_FALSE(host.flash->SetInfoByte(8, 0, 0x12));
    EXPECT_FALSE(host.flash->SetInfoByte(0, 0x80, 0x12));
    EXPECT_EQ(host.flash->InfoByte(1, 0x00), 0x5A);
}

TEST(EbdFlashTest, OnlyEmbeddedFlashFamiliesGetAController) {
    for (int id : {0x5D10, 0x5D21, 0x7A46, 0x7C70, 0x7D80, 0x7D90, 0x7DA1}) {
        Board board;
        EXPECT_EQ(
            AddEbdFlashController(*board.AddIndexedEc(static_cast<uint16_t>(id)), board.Clock()),
            nullptr)
            << std::hex << id;
    }
    Board board;
    EXPECT_EQ(AddEbdFlashController(*board.AddPlainWindow(), board.Clock()), nullptr);
    EcChip* ec = board.AddIndexedEc(0x4F85, 0x2E);
    EbdFlashController* first = AddEbdFlashController(*ec, board.Clock());
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(AddEbdFlashController(*ec, board.Clock()), first);
}

// The board part "CHIP+trim" and the board file's "ebd-info" line choose the information area.
TEST(EbdFlashTest, BoardPartsAndBoardFileLinesSetTheInformationArea) {
    std::string error;
    auto trimmed = MakeBenchBoard("7b52+TRIM@2e", error);
    ASSERT_TRUE(trimmed) << error;
    auto* flash = trimmed->Ec().FindRegisters<EbdFlashController>();
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->InfoByte(1, 0x00), 0x5A);
    EXPECT_EQ(WindowRead(trimmed->Bus(), 0x2E, 0xFEA0), 0x80);  // its controller, ready

    auto file = ParseBoardText("6e01\nebd-info 1 0 5a\nebd-info 3 7f 0\n", "t.board", error);
    ASSERT_TRUE(file) << error;
    flash = file->Ec().FindRegisters<EbdFlashController>();
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->InfoByte(1, 0x00), 0x5A);
    EXPECT_EQ(flash->InfoByte(3, 0x7F), 0x00);
    EXPECT_EQ(flash->InfoByte(3, 0x70), 0xFF);

    struct Refused {
        std::string_view text;
        bool file;
        std::string error;
    };
    const Refused refused[] = {
        {"5d10+trim", false, "chip 5d10 has no embedded flash to trim"},
        {"4f85+trimx", false, "unknown board part '4f85+trimx'"},
        {"5d10\nebd-info 1 0 5a\n", true, "t.board:2: EC 5D10 has no embedded flash"},
        {"ebd-info 1 0 5a\n", true, "t.board:1: ebd-info before any EC"},
        {"4f85\nebd-info 8 0 5a\n", true,
         "t.board:2: ebd-info wants PAGE (0-7) OFFSET (0-7F) VALUE in hex"},
        {"4f85\nebd-info 1 80 5a\n", true,
         "t.board:2: ebd-info wants PAGE (0-7) OFFSET (0-7F) VALUE in hex"},
        {"4f85\nebd-info 1 0\n", true,
         "t.board:2: ebd-info wants PAGE (0-7) OFFSET (0-7F) VALUE in hex"},
    };
    for (const Refused& r : refused) {
        error.clear();
        auto board =
            r.file ? ParseBoardText(r.text, "t.board", error) : MakeBenchBoard(r.text, error);
        EXPECT_FALSE(board) << r.text;
        EXPECT_EQ(error, r.error);
    }
}

// A bench-mode run's summary lists what the EC's controller saw.
TEST(EbdFlashTest, BenchSummaryListsTheControllersProblems) {
    const auto unknownCommand = [](int, char**) {
        plat::Out8(kBase + 1, 0xFE);
        plat::Out8(kBase + 2, 0xAC);
        plat::Out8(kBase + 3, 0x55);
        return 0;
    };
    char name[] = "tool";
    char* argv[] = {name, nullptr};
    BenchSettings settings;
    settings.board = "4f85+trim";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunInBenchMode(settings, unknownCommand, 1, argv), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(", 1 protocol problem\nbench problem: EC 4F85: embedded flash: unknown "
                       "command 55\n"),
              std::string::npos)
        << err;
}

}  // namespace
}  // namespace bench
