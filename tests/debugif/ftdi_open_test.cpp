// Finding, opening and preparing an FTDI board: which device is taken, what the others are left
// as, the messages of each way Open fails, and the bytes that put the chip in MPSSE mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debugif/ftdi_adapter.h"
#include "tests/debugif/ftdi_test_fixture.h"

namespace ftditest {
namespace {

using ftdi::kTypeFt2232C;
using ftdi::kTypeFt2232H;
using ftdi::kTypeFt4232H;

constexpr char kNoBoard[] = "ERROR: No FTDI board found\n";
constexpr char kBitMode[] = "ERROR: FT_SetBitMode() failed.\n";

// ---- Board descriptions ----------------------------------------------------------------------

struct MatchCase {
    const char* description;
    bool matches;
};

// Two conditions must both hold: a known board name appears somewhere in the description, and the
// very last character is 'A'. "A" alone meets the second but not the first; a trailing space
// breaks the second.
TEST(BoardMatches, KnownBoardsOnTheirFirstChannelOnly) {
    const MatchCase cases[] = {
        {"Tamsel Probe A", true},
        {"Tamsel Burner A", true},
        {"Dual RS232-HS A", true},
        {"FT2232H MiniModule A", true},
        {"My Tamsel Probe v2 A", true},  // contained anywhere
        {"Tamsel ProbeA", true},         // the last character decides, not a word
        {"Tamsel Probe B", false},       // second channel of the same chip
        {"Tamsel Probe A ", false},      // last character a space
        {"Tamsel Probe", false},
        {"tamsel probe A", false},  // case matters
        {"Quad RS232-HS A", false},
        {"A", false},
        {"", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(BoardMatches(c.description), c.matches) << '"' << c.description << '"';
    // A null description counts as no match, so callers need no check of their own.
    EXPECT_FALSE(BoardMatches(nullptr));
}

// ---- Which device is taken -------------------------------------------------------------------

constexpr int kNone = -1;

// closed lists, in order, the devices that were opened, looked at and given back before the search
// ended. A device that cannot be opened does not appear there, since there is no handle to close.
struct SelectCase {
    const char* name;
    std::vector<Device> devices;
    const char* serial;
    int failInfoAt;  // the nth info call fails (0: none)
    int taken;       // index of the device left open, or kNone
    std::vector<uint32_t> closed;
    const char* output;
};

const Device kProbeA{"Tamsel Probe A", "TP01A"};
const Device kProbeB{"Tamsel Probe B", "TP01B"};
const Device kBurnerA{"Tamsel Burner A", "TB07A"};
const Device kOtherA{"USB Serial Converter A", "OT55A"};
// The final false makes this device refuse to open, as if another program held it.
const Device kHeldProbeA{"Tamsel Probe A", "TP02A", kTypeFt2232H, false};

// Traced for InfoFailureClosesAndGoesOn: device 0 opens, its info call fails, it is closed, and
// device 1 is taken, so closed is {0}. A serial number replaces the description test altogether:
// it can pick a second channel or an unknown board, and it must match in full and in case. An
// empty serial counts as none given.
const SelectCase kSelectCases[] = {
    {"OneBoard", {kProbeA}, nullptr, 0, 0, {}, ""},
    {"SecondChannelSkipped", {kProbeB, kProbeA}, nullptr, 0, 1, {0}, ""},
    {"LowerIndexWins", {kProbeA, kBurnerA}, nullptr, 0, 0, {}, ""},
    {"HeldBoardSkipped", {kHeldProbeA, kBurnerA}, nullptr, 0, 1, {}, ""},
    {"InfoFailureClosesAndGoesOn", {kProbeA, kBurnerA}, nullptr, 1, 1, {0}, ""},
    {"OtherBoardsClosed", {kOtherA, kProbeB, kBurnerA}, nullptr, 0, 2, {0, 1}, ""},
    {"SerialIgnoresDescription", {kProbeA, kOtherA}, "OT55A", 0, 1, {0}, ""},
    {"SerialOnSecondChannel", {kProbeA, kProbeB}, "TP01B", 0, 1, {0}, ""},
    {"EmptySerialIsNone", {kOtherA, kBurnerA}, "", 0, 1, {0}, ""},
    {"NoMatch", {kOtherA, kProbeB}, nullptr, 0, kNone, {0, 1}, "Failed to open FTDI board.\n"},
    {"AllHeld", {kHeldProbeA}, nullptr, 0, kNone, {}, "Failed to open FTDI board.\n"},
    {"SerialIsCaseSensitive",
     {kProbeA},
     "tp01a",
     0,
     kNone,
     {0},
     "Failed to open FTDI board with serial no. \"tp01a\"\n"},
    {"SerialIsExact",
     {kProbeA},
     "TP01",
     0,
     kNone,
     {0},
     "Failed to open FTDI board with serial no. \"TP01\"\n"},
};

class BoardSelection : public FtdiTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(BoardSelection, TakesTheFirstMatchAndClosesTheRest) {
    const SelectCase& c = GetParam();
    ftdi.devices = c.devices;
    if (c.failInfoAt) ftdi.Fail(Call::Info, c.failInfoAt);
    {
        // The inner scope ends the adapter's life before the last check. closed has to be compared
        // inside it, because the destructor closes the taken board too and would add its index.
        CMyFtSpi spi;
        EXPECT_EQ(spi.Open(c.serial), c.taken == kNone ? 0 : 1);
        EXPECT_EQ(spi.IsOpen(), c.taken != kNone);
        EXPECT_EQ(output.Text(), c.output);
        EXPECT_EQ(ftdi.closed, c.closed);
        // kNone is -1 and would turn into a huge index if cast, so that case gets an empty list.
        const std::vector<uint32_t> open =
            c.taken == kNone ? std::vector<uint32_t>{} : std::vector<uint32_t>{uint32_t(c.taken)};
        EXPECT_EQ(ftdi.openNow, open);
        // The search ends at the board taken.
        const std::string beyond = "open " + std::to_string(c.taken + 1);
        // With no board taken the string would be "open 0", which a full search may rightly log,
        // so the check is left out then. For LowerIndexWins it is "open 1": the second board would
        // match too, but must not be touched.
        if (c.taken != kNone) {
            EXPECT_EQ(std::count(ftdi.log.begin(), ftdi.log.end(), beyond), 0);
        }
    }
    EXPECT_TRUE(ftdi.openNow.empty()) << "the destructor closes the board";
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardSelection, ::testing::ValuesIn(kSelectCases),
                         [](const auto& p) { return CaseName(p.param.name); });

// ---- Open's refusals -------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    bool library;
    Call fail;  // Call::Load: nothing fails
    std::vector<Device> devices;
    const char* output;
};

const RefusalCase kRefusalCases[] = {
    {"NoLibrary", false, Call::Load, {kProbeA}, kNoBoard},
    {"CountFails", true, Call::Count, {kProbeA}, kNoBoard},
    {"NoDevice", true, Call::Load, {}, kNoBoard},
};

class OpenRefusal : public FtdiTest, public ::testing::WithParamInterface<RefusalCase> {};

// The three causes share one message, so the output cannot tell a library that is absent from a
// board that is. Each must also stop Open before it tries the first device.
TEST_P(OpenRefusal, SaysNoBoardAndOpensNothing) {
    const RefusalCase& c = GetParam();
    ftdi.library = c.library;
    ftdi.devices = c.devices;
    // Call::Load stands for no fault in this table; the NoLibrary row gets its failure from the
    // library flag instead.
    if (c.fail != Call::Load) ftdi.Fail(c.fail);
    CMyFtSpi spi;
    EXPECT_EQ(spi.Open(nullptr), 0);
    EXPECT_FALSE(spi.IsOpen());
    EXPECT_EQ(output.Text(), c.output);
    EXPECT_EQ(std::count(ftdi.log.begin(), ftdi.log.end(), "open 0"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenRefusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& p) { return CaseName(p.param.name); });

// A failed load must not be remembered, or one early failure would make each later Open fail too.
// The first Open uses up the single fault, the second loads again and succeeds, hence two "load"
// entries.
TEST_F(FtdiTest, AFailedLoadIsTriedAgainAtTheNextOpen) {
    ftdi.devices = {kProbeA};
    ftdi.Fail(Call::Load, 1);
    CMyFtSpi spi;
    EXPECT_EQ(spi.Open(nullptr), 0);
    EXPECT_EQ(spi.Open(nullptr), 1);
    EXPECT_EQ(std::count(ftdi.log.begin(), ftdi.log.end(), "load"), 2);
}

// The empty log shows that the refusal comes before any library call. The 0 returned here does not
// mean closed: the board from the first Open stays in use.
TEST_F(FtdiTest, OpenOnAnOpenAdapterIsRefusedAndChangesNothing) {
    CMyFtSpi spi;
    OpenOn(spi, kTypeFt2232H);
    EXPECT_EQ(spi.Open(nullptr), 0);
    EXPECT_EQ(output.Text(), "ERROR: CMyFtSpi was already opened.\n");
    EXPECT_TRUE(ftdi.log.empty());
    EXPECT_TRUE(spi.IsOpen());
    EXPECT_EQ(ftdi.openNow, std::vector<uint32_t>{0});
}

// A latency or bit-mode failure leaves the handle with the adapter, so that Close releases it.
TEST_F(FtdiTest, ModeFailureKeepsTheHandle) {
    // The calls run in a fixed order, latency, bit mode 0x00, bit mode 0x02, and stop at the first
    // failure. Failing the second bit-mode call therefore gives 1 + 2 = 3 calls, the failing one
    // included.
    const struct {
        Call call;
        int nth;
        size_t calls;  // latency and bit-mode calls made
    } cases[] = {{Call::Latency, 1, 1}, {Call::BitMode, 1, 2}, {Call::BitMode, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "call kind " << int(c.call) << ", nth " << c.nth);
        Fresh();
        ftdi.devices = {kProbeA};
        ftdi.Fail(c.call, c.nth);
        CMyFtSpi spi;
        EXPECT_EQ(spi.Open(nullptr), 0);
        EXPECT_EQ(output.Text(), kBitMode);
        // Open has returned 0 and yet IsOpen is true, so a caller must Close before trying again:
        // Open refuses an adapter that is still open.
        EXPECT_TRUE(spi.IsOpen());
        EXPECT_TRUE(ftdi.writes.empty());
        const auto modeCalls = std::count_if(ftdi.log.begin(), ftdi.log.end(), [](auto& s) {
            return s.starts_with("latency") || s.starts_with("bitmode");
        });
        EXPECT_EQ(size_t(modeCalls), c.calls);
        EXPECT_EQ(spi.Close(), 1);
        EXPECT_EQ(ftdi.closed, std::vector<uint32_t>{0});
        EXPECT_FALSE(spi.IsOpen());
    }
}

// Close may come before Open and after an earlier Close; it then returns 1 and closes nothing. Of
// the three calls here only the middle one reaches the library, so device 0 is closed once.
TEST_F(FtdiTest, CloseAlwaysSucceeds) {
    CMyFtSpi spi;
    EXPECT_EQ(spi.Close(), 1);
    OpenOn(spi, kTypeFt2232H);
    EXPECT_EQ(spi.Close(), 1);
    EXPECT_EQ(spi.Close(), 1);
    EXPECT_EQ(ftdi.closed, std::vector<uint32_t>{0});
}

// ---- The bytes of Open and SetClock ----------------------------------------------------------

const Bytes kInitPins = Cat({Pins(0x02, 0x0B), Pins(0x00, 0x0B), Pins(0x08, 0x0B)});
// 0x8A switches off the divide-by-five, raising the base clock from 12 to 60 MHz; 0x97 and 0x8D
// switch off adaptive and three-phase clocking. They belong to the high-speed chips, so the other
// types must not be sent them.
const Bytes kHighSpeedClock = {0x8A, 0x97, 0x8D};

struct InitCase {
    uint32_t type;
    bool highSpeed;
    std::vector<Bytes> writes;
};

// The same 6 MHz needs different divisors: 30000 / 6000 - 1 = 4 on the high-speed types, 6000 /
// 6000 - 1 = 0 on the rest. The base clock has to be chosen before the divisor is written, since
// the divisor counts from it. Type 5 shows that a type without a high-speed constant is handled
// like the FT2232C.
TEST_F(FtdiTest, OpenPutsTheChipInMpsseModeAndSetsSixMegahertz) {
    const InitCase cases[] = {
        {kTypeFt2232H, true, {kInitPins, kHighSpeedClock, {0x86, 0x04, 0x00}}},
        {kTypeFt4232H, true, {kInitPins, kHighSpeedClock, {0x86, 0x04, 0x00}}},
        {kTypeFt2232C, false, {kInitPins, {0x86, 0x00, 0x00}}},
        {5, false, {kInitPins, {0x86, 0x00, 0x00}}},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        Fresh();
        ftdi.devices = {{"Dual RS232-HS A", "", c.type}};
        CMyFtSpi spi;
        // Stops the test on failure, because the slice of the log below needs at least seven
        // entries.
        ASSERT_EQ(spi.Open(nullptr), 1);
        EXPECT_EQ(ftdi.writes, c.writes);
        // The four entries skipped belong to loading the library and finding the board. The offset
        // holds for a single listed device; a second one ahead of it would add entries and shift
        // the mode calls.
        const std::vector<std::string> setup(ftdi.log.begin() + 4, ftdi.log.begin() + 7);
        EXPECT_EQ(setup,
                  (std::vector<std::string>{"latency 16", "bitmode 00 00", "bitmode 00 02"}));
        EXPECT_EQ(spi.HighSpeed(), c.highSpeed);
        EXPECT_EQ(spi.ClockKHz(), 6000);
        // Value and direction equal the last of the initial pin commands: CS high, clock and data
        // out low, all three driven.
        EXPECT_EQ(spi.PinValue(), 0x08);
        EXPECT_EQ(spi.PinDir(), 0x0B);
    }
}

// A failed or short write at each step of the preparation fails Open with the write's line.
TEST_F(FtdiTest, OpenFailsAtAFailedPreparationWrite) {
    // writes counts attempts, the failing one included, so it shows that nothing is sent after a
    // failure. Row 3 needs a high-speed board, as the other types get only two writes. In the last
    // row the first write has 3 pin commands of 3 bytes, so a limit of 5 cuts it short while its
    // status stays 0.
    const struct {
        int failWrite;  // 0: none fails, the first is short
        size_t writes;  // writes made
        const char* output;
    } cases[] = {
        {1, 1, "FT_Write() failed -- (4), bytes-written 0\n"},
        {2, 2, "FT_Write() failed -- (4), bytes-written 0\n"},
        {3, 3, "FT_Write() failed -- (4), bytes-written 0\n"},
        {0, 1, "FT_Write() failed -- (0), bytes-written 5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing write " << c.failWrite);
        Fresh();
        ftdi.devices = {kProbeA};
        if (c.failWrite)
            ftdi.Fail(Call::Write, c.failWrite);
        else
            ftdi.writeLimit = 5;
        CMyFtSpi spi;
        EXPECT_EQ(spi.Open(nullptr), 0);
        EXPECT_EQ(output.Text(), c.output);
        EXPECT_EQ(size_t(std::count_if(ftdi.log.begin(), ftdi.log.end(),
                                       [](auto& s) { return s.starts_with("write"); })),
                  c.writes);
        // The clock is recorded only once its divisor has been written in full, so it is still 0
        // even when the third write, the divisor itself, fails.
        EXPECT_EQ(spi.ClockKHz(), 0);
    }
}

struct ClockCase {
    uint32_t type;
    int32_t kHz;
    Bytes bytes;
};

// Traced for 20 kHz on the FT4232H: 30000 / 20 - 1 = 1499 = 0x05DB, sent as DB 05. For 4000 kHz on
// the FT2232C the division 6000 / 4000 gives 1, and less one the divisor is 0, the same as for
// 6000.
TEST_F(FtdiTest, SetClockWritesTheDivisor) {
    const ClockCase cases[] = {
        {kTypeFt2232H, 6000, {0x86, 0x04, 0x00}}, {kTypeFt2232H, 100, {0x86, 0x2B, 0x01}},
        {kTypeFt4232H, 20, {0x86, 0xDB, 0x05}},   {kTypeFt2232C, 1000, {0x86, 0x05, 0x00}},
        {kTypeFt2232C, 100, {0x86, 0x3B, 0x00}},  {kTypeFt2232C, 6000, {0x86, 0x00, 0x00}},
        {kTypeFt2232C, 4000, {0x86, 0x00, 0x00}},  // the divisor rounds down
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.kHz << " kHz");
        Fresh();
        CMyFtSpi spi;
        OpenOn(spi, c.type);
        EXPECT_EQ(spi.SetClock(c.kHz), 1);
        // The opening's own divisor is not in this record, so SetClock must account for exactly
        // one write.
        EXPECT_EQ(ftdi.writes, std::vector<Bytes>{c.bytes});
        EXPECT_EQ(spi.ClockKHz(), c.kHz);
    }
}

TEST_F(FtdiTest, AFailedSetClockKeepsTheClock) {
    CMyFtSpi spi;
    OpenOn(spi, kTypeFt2232H);
    // The divisor command has 3 bytes, so a limit of 2 makes it a short write. ClockKHz then still
    // gives the 6000 set by Open, not the 100 asked for.
    ftdi.writeLimit = 2;
    EXPECT_EQ(spi.SetClock(100), 0);
    EXPECT_EQ(output.Text(), "FT_Write() failed -- (0), bytes-written 2\n");
    EXPECT_EQ(spi.ClockKHz(), 6000);
}

}  // namespace
}  // namespace ftditest
