// Trim data and information-area reads under each profile, against the bench's embedded-flash
// controller. Index I/O and the fake chip load no trim, so the chips here are reached through a
// debug-interface connection that goes straight to the bench chip (chip_debug_bus.h).
#include "ecaccess/trim_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/output_capture.h"
#include "bench/models/ebd_flash_controller.h"
#include "ecaccess/ebd_info.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/register_helpers.h"
#include "tests/ecaccess/access_profiles.h"
#include "tests/ecaccess/chip_debug_bus.h"

namespace {

using RegValues = std::vector<std::pair<uint16_t, uint8_t>>;
using Bytes = std::vector<uint8_t>;

RegValues Join(RegValues a, const RegValues& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct InfoByte {
    uint8_t page, offset, value;
};

// The information area of the parts here: both markers valid, and trim bytes whose nibbles
// differ, so that a field taken from the wrong place or moved by the wrong amount shows.
constexpr InfoByte kPart[] = {
    {1, 0x00, 0x5A}, {1, 0x01, 0xC3}, {1, 0x02, 0xAD}, {1, 0x03, 0x4E}, {1, 0x04, 0x36},
    {1, 0x05, 0x72}, {1, 0x06, 0xA8}, {1, 0x07, 0x5B}, {1, 0x08, 0xE6}, {3, 0x70, 0xF5},
    {3, 0x71, 0xE7}, {3, 0x72, 0x2B}, {3, 0x73, 0x9E}, {3, 0x74, 0xD6}, {3, 0x75, 0xC5},
    {3, 0x76, 0xFA}, {3, 0x7F, 0x01}, {4, 0x00, 0x3C}, {4, 0x01, 0xD2},
};

// Every register a load may write holds this before it: both nibbles mixed, and bit 2 clear so
// that an unlock register gains it.
constexpr uint8_t kBefore = 0x69;
constexpr uint16_t kTrimRegisters[] = {
    0xFEB9, 0x103C, 0x103D, 0x103E, 0x103F,          // phase 0
    0xFF0F, 0xFF1D, 0xFEB6, 0xFEB7, 0xFEB8, 0xFEA5,  // phase 1 on 4F70
    0x141D, 0x141F, 0x140F, 0x0E1C, 0x0E0B,          // phase 1 page 1 on the others
    0x1036, 0x1037, 0x1038, 0x1039, 0x103A, 0x1025,  // phase 1 page 3 on the others
};

constexpr uint16_t kEfCtrl = 0xFEAD;  // every trimmed family's
constexpr uint16_t kEfData = 0xFEAB;
constexpr uint16_t kEfAdrH = 0xFEAA;

// The bytes written to `reg`, in order, as the log shows them; failed writes left out.
Bytes WritesTo(const std::string& log, uint16_t reg) {
    char lead[8];
    plat::Format(lead, sizeof lead, "W %04X ", reg);
    Bytes bytes;
    for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
        if (log.compare(at, 7, lead) == 0) {
            bytes.push_back(static_cast<uint8_t>(std::strtoul(log.c_str() + at + 7, nullptr, 16)));
        }
    }
    return bytes;
}

// The access the log marks as failed, without its mark; empty when none failed.
std::string FailedAccess(const std::string& log) {
    size_t at = log.find('!');
    if (at == std::string::npos) return "";
    return log.substr(at + 1, log.find('\n', at) - at - 1);
}

// One chip on a board of its own, with its embedded-flash controller (when its family has one)
// holding kPart, every trim register at kBefore, and the chip debug bus to reach it.
struct TrimBoard {
    TrimBoard(uint16_t chipId, uint8_t rev)
        : chip(board.AddEc(std::make_unique<bench::EcChip>(chipId, rev))),
          flash(bench::AddEbdFlashController(chip, board.Clock())),
          debug(chip, board.Clock()) {
        for (InfoByte b : kPart) {
            if (flash) flash->SetInfoByte(b.page, b.offset, b.value);
        }
        PokeTrimRegisters();
        board.Install();
    }

    void PokeTrimRegisters() {
        for (uint16_t reg : kTrimRegisters)
            chip.Poke(reg, kBefore);
    }

    // `after` holds the registers a load changed; every other trim register still holds kBefore.
    void ExpectRegisters(const RegValues& after) const {
        for (uint16_t reg : kTrimRegisters) {
            uint8_t expected = kBefore;
            for (auto [changed, value] : after) {
                if (changed == reg) expected = value;
            }
            EXPECT_EQ(chip.Peek(reg), expected) << std::hex << "register " << reg;
        }
    }

    void ExpectNoProblems() const { EXPECT_EQ(board.Problems(), std::vector<std::string>{}); }

    bench::Board board;
    bench::EcChip& chip;
    bench::EbdFlashController* flash;
    ectest::ChipDebugBus debug;
};

struct TrimProfile : ectest::ProfileValue {
    RegValues phase0On4F9x;  // what phase 0 changes on a 4F92
    bool hasPhase1;
    // WaitEbdFlashReady on a controller that stays busy: a 4F85, then a 7B52.
    const char* busyTimeout4F85;
    const char* busyTimeout7B52;
    const char* failedStatusRead;  // WaitEbdFlashReady when the status read fails
    const char* openTimeout;       // an open whose phase 0 meets a controller that stays busy
    const char* phase0Failed;
    const char* phase1Failed;
};

const TrimProfile kTrimProfiles[] = {
    {{ectest::kKavrin},
     {{0x103D, 0xA8}, {0x103E, 0xE6}, {0x103F, 0x5B}},
     false,
     "Wait reg/SRAM ([FEAD] & 02) == 00 timeout! Got 02\nWaitEbdFlashReady() timeout!\n",
     "Wait reg/SRAM ([FEA0] & 80) == 80 timeout! Got 00\nWaitEbdFlashReady() timeout!\n",
     "WaitEbdFlashReady() timeout!\n",
     "Wait reg/SRAM ([FEAD] & 02) == 00 timeout! Got 0A\nWaitEbdFlashReady() timeout!\n"
     "EcLoadTrimData(phase0) failed.\n",
     "EcLoadTrimData(phase0) failed.\n",
     "EcLoadTrimData(phase0) failed.\n"},
    {{ectest::kZelflash},
     {{0x103C, 0x63}, {0x103D, 0xA8}},
     true,
     "WaitEbdFlashReady() timeout!\n",
     "WaitEbdFlashReady() timeout!\n",
     "",
     "WaitEbdFlashReady() timeout!\nEcLoadTrimData(0) failed.\n",
     "EcLoadTrimData(0) failed.\n",
     "EcLoadTrimData(1) failed.\n"},
};

class Trim : public ectest::ProfileTest<TrimProfile> {
  protected:
    void SetUp() override {
        ProfileTest::SetUp();
        withDebugBus_.emplace(*Access());
    }

    // Opens the board's chip over the chip debug bus; phase 0 runs in the open.
    EcConnection* Open() {
        ResetEcAccessState(withDebugBus_->Profile());
        return OpenConnection(_CONN_VUX_FTSPI, ConnConfig{});
    }

  private:
    std::optional<ectest::WithChipDebugBus> withDebugBus_;
};

TEST_P(Trim, CopyTrimBitsMovesTheSourceFieldOntoTheRegisterField) {
    struct Case {
        const char* name;
        uint16_t reg;
        uint8_t regMask, page, offset, srcMask, before, after;
    };
    // Information bytes of kPart: 1/2 AD, 1/3 4E, 1/4 36, 1/6 A8, 3/75 C5.
    const Case cases[] = {
        {"bits 7-4 into bits 3-0", 0xFF0F, 0x0F, 1, 3, 0xF0, 0xA5, 0xA4},
        {"bits 3-0 into bits 7-4", 0x1500, 0xF0, 1, 2, 0x0F, 0xA5, 0xD5},
        {"bits 5-4 into bits 7-6", 0x1500, 0xC0, 1, 2, 0x30, 0x3C, 0xBC},
        {"page 3, bits 2-0 into bits 7-5", 0x1500, 0xE0, 3, 0x75, 0x07, 0x1F, 0xBF},
        {"one bit cleared", 0x1500, 0x01, 1, 4, 0x01, 0xFF, 0xFE},
        {"the whole byte", 0x1500, 0xFF, 1, 6, 0xFF, 0x12, 0xA8},
        {"an empty source mask clears the field", 0x1500, 0x0F, 1, 2, 0x00, 0x5F, 0x50},
        {"an empty register mask counts its lowest bit as -1", 0x1500, 0x00, 1, 2, 0x0C, 0x40,
         0x41},
    };
    TrimBoard tb(0x4F85, 0xA1);
    EcConnection* conn = Open();
    ASSERT_NE(conn, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tb.chip.Poke(c.reg, c.before);
        EXPECT_EQ(CopyTrimBits(conn, c.reg, c.regMask, c.page, c.offset, c.srcMask), 1);
        EXPECT_EQ(tb.chip.Peek(c.reg), c.after);
    }
    tb.ExpectNoProblems();
}

TEST_P(Trim, PhaseZeroAtOpenAppliesTheFamilyEntries) {
    struct Case {
        uint16_t chipId;
        uint8_t rev;
        RegValues after;
    };
    const Case cases[] = {
        {0x4F70, 0xC0, {{0xFEB9, 0xE9}}},
        {0x4F85, 0xA1, {{0x103C, 0x63}, {0x103D, 0xA8}}},
        {0x4F92, 0xA0, GetParam().phase0On4F9x},
        {0x6E01, 0xB0, {{0x103D, 0xC3}, {0x103E, 0xA8}, {0x103F, 0x5B}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.chipId);
        TrimBoard tb(c.chipId, c.rev);
        bench::OutputCapture out;
        ASSERT_NE(Open(), nullptr) << out.Text();
        tb.ExpectRegisters(c.after);
        EXPECT_EQ(WritesTo(tb.debug.Log(), kEfCtrl), (Bytes{0x08, 0x00}));
        EXPECT_EQ(out.Text(), "");
        tb.ExpectNoProblems();
    }
}

// 7B5x and C5x have an embedded flash but no trim; the others no embedded flash at all.
TEST_P(Trim, FamiliesWithoutTrimLoadNothing) {
    for (uint16_t chipId :
         {uint16_t{0x7B52}, uint16_t{0x0C51}, uint16_t{0x5D10}, uint16_t{0x7D90}}) {
        SCOPED_TRACE(testing::Message() << std::hex << chipId);
        TrimBoard tb(chipId, 0xC0);
        EcConnection* conn = Open();
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(EcLoadTrimData(conn, 1), 1);
        EXPECT_EQ(tb.debug.Writes(), "");
    }
}

TEST_P(Trim, AnEarly4F70LoadsNothingAndAnyOther4F7xIsTrimmed) {
    struct Case {
        uint16_t chipId;
        uint8_t rev;
        bool trimmed;
    };
    const Case cases[] = {
        {0x4F70, 0xA0, false}, {0x4F70, 0xB0, false}, {0x4F70, 0xBF, false}, {0x4F70, 0xC0, true},
        {0x4F70, 0xD1, true},  {0x4F71, 0xB0, true},  {0x4F7F, 0x00, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.chipId << " revision " << int{c.rev});
        TrimBoard tb(c.chipId, c.rev);
        EcConnection* conn = Open();
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(tb.chip.Peek(0xFEB9), c.trimmed ? 0xE9 : kBefore);
        EXPECT_EQ(tb.flash->Counters().commands > 0, c.trimmed);
        tb.ExpectNoProblems();
        if (c.trimmed) continue;
        uint64_t accesses = tb.debug.Accesses();
        EXPECT_EQ(EcLoadTrimData(conn, 0), 1);
        EXPECT_EQ(EcLoadTrimData(conn, 1), 1);
        EXPECT_EQ(tb.debug.Accesses(), accesses);
    }
}

TEST_P(Trim, IndexIoAndTheFakeChipLoadNothing) {
    bench::OutputCapture out;
    {
        bench::Board board;
        bench::EcChip* chip = board.AddIndexedEc(0x4F85);
        ASSERT_NE(chip, nullptr);
        bench::EbdFlashController* flash = bench::AddEbdFlashController(*chip, board.Clock());
        for (InfoByte b : kPart)
            flash->SetInfoByte(b.page, b.offset, b.value);
        board.Install();
        ConnConfig config{};
        config.indexBase = bench::IndexWindow::kDefaultBase;
        EcConnection* conn = OpenConnection(_CONN_IDX, config);
        ASSERT_NE(conn, nullptr);
        uint64_t portOps = board.Bus().Counters().Total();
        EXPECT_EQ(EcLoadTrimData(conn, 0), 1);
        EXPECT_EQ(EcLoadTrimData(conn, 1), 1);
        EXPECT_EQ(board.Bus().Counters().Total(), portOps);
        EXPECT_EQ(flash->Counters().commands, 0u);
        CloseConnection(conn);
    }
    ConnConfig config{};
    config.fakeChipId = 0x4F85;
    EcConnection* conn = OpenConnection(_CONN_FAKE, config);
    ASSERT_NE(conn, nullptr);
    // Every information read of the fake chip would give this byte: a valid page-1 marker.
    ASSERT_EQ(WriteReg(conn, conn->map.regEfData, 0x5A), 1);
    Bytes before(0x10000), after(0x10000);
    ASSERT_EQ(ReadRegs(conn, 0, before.data(), 0x10000), 1);
    EXPECT_EQ(EcLoadTrimData(conn, 0), 1);
    EXPECT_EQ(EcLoadTrimData(conn, 1), 1);
    ASSERT_EQ(ReadRegs(conn, 0, after.data(), 0x10000), 1);
    EXPECT_EQ(before, after);
    EXPECT_EQ(out.Text(), "");
}

TEST_P(Trim, APage1MarkerOtherThan5AAppliesNoEntryButFramesTheControlRegister) {
    for (uint8_t marker : Bytes{0xFF, 0x00, 0x5B, 0xA5}) {
        SCOPED_TRACE(int{marker});
        TrimBoard tb(0x4F85, 0xA1);
        tb.flash->SetInfoByte(1, 0, marker);
        tb.chip.Write(kEfCtrl, 0x41);
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(tb.debug.Writes(),
                  "W FEAD 08\nW FEA8 80\nW FEA9 00\nW FEAA 00\nW FEAC 90\nW FEAD 41\n");
        tb.ExpectRegisters({});
        tb.ExpectNoProblems();
    }
}

TEST_P(Trim, PhaseOneAppliesThePagesTheirMarkersAllow) {
    const RegValues page1 = {{0x141F, 0x6D}, {0x140F, 0x4E}, {0x0E1C, 0x68}, {0x0E0B, 0x72}};
    const RegValues page3 = {{0x1036, 0xE7}, {0x1037, 0x2B}, {0x1039, 0x6E},
                             {0x103A, 0x7A}, {0x1038, 0x5E}, {0x1025, 0x01}};
    const RegValues page1Of4F70 = {{0xFF0F, 0xD4}};
    const RegValues page3Of4F70 = {
        {0xFEB9, 0x75}, {0xFEB6, 0x7B}, {0xFEB7, 0xE6}, {0xFEB8, 0xBA}, {0xFEA5, 0x01}};
    struct Case {
        const char* name;
        uint16_t chipId;
        uint8_t page1Marker, page3Marker;
        RegValues after;
        uint16_t unlockReg;
    };
    const Case cases[] = {
        {"4F8x", 0x4F85, 0x5A, 0x01, Join(page1, page3), 0x141D},
        {"4F9x", 0x4F92, 0x5A, 0xFF, Join(page1, page3), 0x141D},
        {"6E0x", 0x6E01, 0x5A, 0x80, Join(page1, page3), 0x141D},
        {"4F70", 0x4F71, 0x5A, 0x01, Join(page1Of4F70, page3Of4F70), 0xFF1D},
        {"page-3 marker 0: no done byte", 0x4F85, 0x5A, 0x00, page1, 0x141D},
        {"4F70, page-3 marker 0", 0x4F71, 0x5A, 0x00, page1Of4F70, 0xFF1D},
        {"page-1 marker not 5A: nothing unlocked", 0x4F85, 0xA5, 0x01, page3, 0x141D},
        {"no marker", 0x4F85, 0xFF, 0x00, {}, 0x141D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrimBoard tb(c.chipId, 0xC0);
        tb.flash->SetInfoByte(1, 0, c.page1Marker);
        tb.flash->SetInfoByte(3, 0x7F, c.page3Marker);
        EcConnection* conn = Open();
        ASSERT_NE(conn, nullptr);
        tb.PokeTrimRegisters();
        tb.debug.ClearLog();
        bench::OutputCapture out;
        EXPECT_EQ(EcLoadTrimData(conn, 1), 1);
        EXPECT_EQ(out.Text(), "");
        EXPECT_EQ(WritesTo(tb.debug.Log(), kEfCtrl), (Bytes{0x08, 0x00}));
        tb.ExpectNoProblems();
        if (!GetParam().hasPhase1) {
            EXPECT_EQ(tb.debug.Writes(), "W FEAD 08\nW FEAD 00\n");
            continue;
        }
        tb.ExpectRegisters(c.after);
        bool unlocked = c.page1Marker == 0x5A;
        EXPECT_EQ(WritesTo(tb.debug.Log(), c.unlockReg), (unlocked ? Bytes{0x6D, 0x69} : Bytes{}));
        // The 4F70's ID register reads 0 while it is unlocked; the write is what the entry made.
        if (c.chipId == 0x4F71) {
            EXPECT_EQ(WritesTo(tb.debug.Log(), 0xFF1F), (unlocked ? Bytes{0x80} : Bytes{}));
        }
    }
}

TEST_P(Trim, APhaseWithoutStepsOnlyFramesTheControlRegister) {
    for (int phase : {2, -1}) {
        SCOPED_TRACE(phase);
        TrimBoard tb(0x4F85, 0xA1);
        EcConnection* conn = Open();
        ASSERT_NE(conn, nullptr);
        tb.debug.ClearLog();
        EXPECT_EQ(EcLoadTrimData(conn, phase), 1);
        EXPECT_EQ(tb.debug.Writes(), "W FEAD 08\nW FEAD 00\n");
        tb.ExpectNoProblems();
    }
}

// The controller keeps its address; only the address bytes that change are written again, and a
// 7B5x, whose addresses are 16 bits, never has its high byte written.
TEST_P(Trim, WaitEbdFlashReadyWritesOnlyTheAddressBytesThatChange) {
    struct Case {
        const char* name;
        uint16_t chipId;
        uint32_t address;
        int count;
        const char* writes;
        Bytes bytes;  // none: the addresses are outside the information area
    };
    const Case cases[] = {
        {"across 0x1FF",
         0x4F85,
         0x1FF,
         3,
         "W FEA8 FF\nW FEA9 01\nW FEAA 00\nW FEAC 90\nW FEA8 00\nW FEA9 02\nW FEAC 90\n"
         "W FEA8 01\nW FEAC 90\n",
         {0x01, 0x3C, 0xD2}},
        {"7B5x across 0x1FF",
         0x7B52,
         0x1FF,
         3,
         "W FEA8 FF\nW FEA9 01\nW FEA7 90\nW FEA8 00\nW FEA9 02\nW FEA7 90\nW FEA8 01\nW FEA7 90\n",
         {0x01, 0x3C, 0xD2}},
        {"across 0xFFFF",
         0x6E01,
         0xFFFF,
         2,
         "W FEA8 FF\nW FEA9 FF\nW FEAA 00\nW FEAC 90\nW FEA8 00\nW FEA9 00\nW FEAA 01\nW FEAC 90\n",
         {}},
        {"7B5x across 0xFFFF",
         0x7B52,
         0xFFFF,
         2,
         "W FEA8 FF\nW FEA9 FF\nW FEA7 90\nW FEA8 00\nW FEA9 00\nW FEA7 90\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrimBoard tb(c.chipId, 0xC0);
        EcConnection* conn = Open();
        ASSERT_NE(conn, nullptr);
        tb.debug.ClearLog();
        // Long enough that every byte is polled for more than once.
        tb.flash->SetReadUs(3 * ectest::ChipDebugBus::kAccessUs);
        bench::EbdFlashCounters before = tb.flash->Counters();
        Bytes buf(static_cast<size_t>(c.count));
        bench::OutputCapture out;
        EXPECT_EQ(WaitEbdFlashReady(conn, c.address, buf.data(), c.count), 1);
        EXPECT_EQ(tb.debug.Writes(), c.writes);
        EXPECT_EQ(out.Text(), "");
        if (c.bytes.empty()) continue;
        EXPECT_EQ(buf, c.bytes);
        EXPECT_EQ(tb.flash->Counters().readsDone - before.readsDone, 3u);
        EXPECT_GE(tb.flash->Counters().busyPolls - before.busyPolls, 3u);
        tb.ExpectNoProblems();
    }
}

TEST_P(Trim, ReadEbdInfoAddressesPageAndOffset) {
    TrimBoard tb(0x4F85, 0xA1);
    EcConnection* conn = Open();
    ASSERT_NE(conn, nullptr);
    Bytes buf(3);
    EXPECT_EQ(ReadEbdInfo(conn, 3, 0x74, buf.data(), 3), 1);
    EXPECT_EQ(buf, (Bytes{0xD6, 0xC5, 0xFA}));
    EXPECT_EQ(tb.flash->Address(), 3u * 128 + 0x76);
    tb.ExpectNoProblems();
}

TEST_P(Trim, AControllerThatStaysBusyTimesOutAfterThreeToFourSeconds) {
    struct Case {
        uint16_t chipId;
        const char* message;
    };
    for (Case c :
         {Case{0x4F85, GetParam().busyTimeout4F85}, Case{0x7B52, GetParam().busyTimeout7B52}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.chipId);
        TrimBoard tb(c.chipId, 0xC0);
        EcConnection* conn = Open();
        ASSERT_NE(conn, nullptr);
        tb.flash->SetReadUs(3'600'000'000);
        bench::OutputCapture out;
        uint64_t start = tb.board.Clock().NowUs();
        uint8_t byte = 0;
        EXPECT_EQ(WaitEbdFlashReady(conn, 0x80, &byte, 1), 0);
        uint64_t waited = tb.board.Clock().NowUs() - start;
        EXPECT_GE(waited, 3'000'000u);
        EXPECT_LE(waited, 4'000'000u + 5 * ectest::ChipDebugBus::kAccessUs);
        EXPECT_EQ(out.Text(), c.message);
    }
}

TEST_P(Trim, ATimeOutAtOpenFailsTheOpenAndGivesTheControlRegisterBack) {
    TrimBoard tb(0x4F85, 0xA1);
    tb.flash->SetReadUs(3'600'000'000);
    tb.chip.Write(kEfCtrl, 0x41);
    bench::OutputCapture out;
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(out.Text(), GetParam().openTimeout);
    EXPECT_EQ(WritesTo(tb.debug.Log(), kEfCtrl), (Bytes{0x08, 0x41}));
    EXPECT_TRUE(tb.debug.Closed());
    tb.ExpectRegisters({});
    ConnConfig config{};
    config.fakeChipId = 0x4F85;
    EXPECT_NE(OpenConnection(_CONN_FAKE, config), nullptr);  // both slots are free
    EXPECT_NE(OpenConnection(_CONN_FAKE, config), nullptr);
}

TEST_P(Trim, AFailedStatusReadEndsTheRead) {
    TrimBoard tb(0x4F85, 0xA1);
    EcConnection* conn = Open();
    ASSERT_NE(conn, nullptr);
    tb.debug.ClearLog();
    tb.debug.FailAccess(5);  // after three address bytes and the command
    bench::OutputCapture out;
    uint8_t byte = 0;
    EXPECT_EQ(WaitEbdFlashReady(conn, 0x80, &byte, 1), 0);
    EXPECT_EQ(FailedAccess(tb.debug.Log()), "R FEAD 00");
    EXPECT_EQ(tb.debug.Log().find("R FEAB"), std::string::npos);
    EXPECT_EQ(out.Text(), GetParam().failedStatusRead);
}

TEST_P(Trim, TheFailureLineShowsThePhaseAsTheProgramDoes) {
    for (int phase : {0, 1}) {
        SCOPED_TRACE(phase);
        TrimBoard tb(0x4F85, 0xA1);
        EcConnection* conn = Open();
        ASSERT_NE(conn, nullptr);
        tb.debug.ClearLog();
        tb.debug.FailAccess(1);  // the control register's read
        bench::OutputCapture out;
        EXPECT_EQ(EcLoadTrimData(conn, phase), 0);
        EXPECT_EQ(out.Text(), phase == 0 ? GetParam().phase0Failed : GetParam().phase1Failed);
        EXPECT_EQ(tb.debug.Writes(), "");
    }
}

// A failed access anywhere in a load fails it with its line (the high address byte and the data
// register included: a byte read from the wrong place or not read at all is no trim data); once
// the control register was taken it is given back, unless giving it back is what failed.
TEST_P(Trim, AFailureAtAnyAccessIsReportedAndTheControlRegisterComesBack) {
    for (int phase : {0, 1}) {
        uint64_t total = 0;
        {
            TrimBoard tb(0x4F85, 0xA1);
            EcConnection* conn = Open();
            ASSERT_NE(conn, nullptr);
            uint64_t start = tb.debug.Accesses();
            ASSERT_EQ(EcLoadTrimData(conn, phase), 1);
            total = tb.debug.Accesses() - start;
        }
        for (uint64_t nth = 1; nth <= total; ++nth) {
            SCOPED_TRACE(testing::Message() << "phase " << phase << ", access " << nth);
            TrimBoard tb(0x4F85, 0xA1);
            tb.chip.Write(kEfCtrl, 0x41);
            EcConnection* conn = Open();
            ASSERT_NE(conn, nullptr);
            tb.debug.ClearLog();
            tb.debug.FailAccess(nth);
            bench::OutputCapture out;
            int ok = EcLoadTrimData(conn, phase);
            std::string failed = FailedAccess(tb.debug.Log());
            EXPECT_EQ(ok, 0) << failed;
            const std::string line = phase == 0 ? GetParam().phase0Failed : GetParam().phase1Failed;
            const std::string& text = out.Text();
            bool endsWithLine = text.size() >= line.size() &&
                                text.compare(text.size() - line.size(), line.size(), line) == 0;
            EXPECT_EQ(ok ? text.empty() : endsWithLine, true) << failed << ": " << text;
            Bytes frame = nth <= 2 ? Bytes{} : nth == total ? Bytes{0x08} : Bytes{0x08, 0x41};
            EXPECT_EQ(WritesTo(tb.debug.Log(), kEfCtrl), frame);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, Trim, testing::ValuesIn(kTrimProfiles), ectest::ProfileName());

// The flash tool's second phase unlocks its page-1 registers and leaves them unlocked when an
// entry fails.
using PhaseOneFailure = Trim;

TEST_P(PhaseOneFailure, AFailedPage1EntryLeavesTheUnlockBitSet) {
    TrimBoard tb(0x4F85, 0xA1);
    EcConnection* conn = Open();
    ASSERT_NE(conn, nullptr);
    tb.PokeTrimRegisters();
    tb.debug.ClearLog();
    tb.debug.FailWriteTo(0x140F);  // the second page-1 entry
    bench::OutputCapture out;
    EXPECT_EQ(EcLoadTrimData(conn, 1), 0);
    EXPECT_EQ(out.Text(), "EcLoadTrimData(1) failed.\n");
    tb.ExpectRegisters({{0x141D, 0x6D}, {0x141F, 0x6D}});
    EXPECT_EQ(WritesTo(tb.debug.Log(), kEfCtrl), (Bytes{0x08, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(Profiles, PhaseOneFailure, testing::Values(kTrimProfiles[1]),
                         ectest::ProfileName());

}  // namespace
