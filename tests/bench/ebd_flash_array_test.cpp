// The embedded flash array behind the EC's flash registers: erase, program, page loads, the lock,
// the timing values and the busy times, driven through the index window as a flash tool drives
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/bench/ebd_flash_host.h"

namespace bench {
namespace {

using testing::EbdFamily;
using testing::EbdHost;
using testing::Pattern;

using Lines = std::vector<std::string>;

// Pads to six upper-case digits, the form addresses take in the log and problem lines: 0x105 gives
// "000105". The buffer holds seven digits and the terminator, enough for any address up to
// 0xFFFFFF.
std::string Hex6(uint32_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", v);
    return text;
}

// Builds the full text of a problem as Problems() returns it, so the tables below can hold just
// the part after the chip's lead. With a four-digit id the lead takes 25 characters, which fits
// the buffer with room to spare.
std::string ProblemLine(const EbdFamily& f, const std::string& what) {
    char lead[32];
    std::snprintf(lead, sizeof lead, "EC %04X: embedded flash: ", f.chipId);
    return lead + what;
}

// The fixture holds no state. Each test builds its own EbdHost from GetParam(), so no family sees
// an array or a counter left by another.
class EbdArrayFamilyTest : public ::testing::TestWithParam<EbdFamily> {};

// A fresh array of the family's size is erased; a page program, a byte program, a page erase and
// a chip erase each leave exactly what they should, and a host that follows the protocol sees no
// problem. The last page lies at the top of the array: 7B5x's 16-bit addresses reach it without
// a high address register.
TEST_P(EbdArrayFamilyTest, EraseAndProgramWhatTheHostAsks) {
    EbdHost host(GetParam());
    ASSERT_NE(host.flash, nullptr);
    // Start of the last 128-byte page. On 7B52, whose array is 32 KiB, this is 0x8000 - 128 =
    // 0x7F80.
    const uint32_t lastPage = GetParam().arraySize - 128;
    const std::vector<uint8_t> bytes = Pattern(128);
    EXPECT_EQ(host.flash->Array().Size(), GetParam().arraySize);
    // These two reads count as array reads too: they are the leading 2 in the arrayReads sum at
    // the end.
    EXPECT_EQ(host.ReadByte(0), 0xFF);
    EXPECT_EQ(host.ReadByte(GetParam().arraySize - 1), 0xFF);

    // Has to come before the first erase or program: the families with an unlock value refuse both
    // until they are unlocked, and the log expected below starts with that step.
    host.Prepare();
    host.ProgramPage(lastPage, bytes);
    EXPECT_EQ(host.ReadBytes(lastPage, 128), bytes);
    host.ProgramByte(0x0105, 0x3C);
    host.ProgramByte(0x0106, 0xC3);
    // The window reaches one byte to either side of the two programmed ones, so a program that
    // spills into 0x0104 or 0x0107 fails here.
    EXPECT_EQ(host.ReadBytes(0x0104, 4), (std::vector<uint8_t>{0xFF, 0x3C, 0xC3, 0xFF}));

    // On 7B52 this is 0x7F80 + 0x45 = 0x7FC5. The log must still name the page's start, 007F80,
    // not the address given.
    host.ErasePage(lastPage + 0x45);  // any address inside the page erases the page
    EXPECT_EQ(host.ReadBytes(lastPage, 128), std::vector<uint8_t>(128, 0xFF));
    // The byte lies in another page, so it has to survive the page erase. It also gives the chip
    // erase that follows something to clear.
    EXPECT_EQ(host.ReadByte(0x0105), 0x3C);
    host.EraseChip();
    EXPECT_EQ(host.ReadByte(0x0105), 0xFF);
    // Walks the cells directly instead of reading through the index window, so the whole array is
    // checked without adding to arrayReads.
    for (uint8_t b : host.flash->Array().Cells())
        ASSERT_EQ(b, 0xFF);

    // The log lists what changed the array or its lock, in order; the reads above leave no line.
    // The two byte programs at neighbouring addresses share one line, while the counters below
    // still count them as two.
    Lines log;
    if (GetParam().unlockValue) log.push_back("unlocked");
    log.push_back("page program " + Hex6(lastPage) + "-" + Hex6(lastPage + 127));
    log.push_back("byte program 000105-000106");
    log.push_back("page erase " + Hex6(lastPage));
    log.push_back("chip erase");
    EXPECT_EQ(host.flash->Log(), log);
    EbdFlashCounters c = host.flash->Counters();
    EXPECT_EQ(c.pagePrograms, 1u);
    EXPECT_EQ(c.bytePrograms, 2u);
    // 128 bytes from the page and 2 from the byte programs.
    EXPECT_EQ(c.bytesProgrammed, 130u);
    EXPECT_EQ(c.pagesErased, 1u);
    EXPECT_EQ(c.chipErases, 1u);
    // In order: the two ends of the fresh array, the programmed page, the four bytes around
    // 0x0105, the erased page, then the byte at 0x0105 after the page erase and again after the
    // chip erase.
    EXPECT_EQ(c.arrayReads, 2u + 128 + 4 + 128 + 1 + 1);
    EXPECT_EQ(c.refused, 0u);
    EXPECT_EQ(host.Problems(), Lines{});
}

// Each operation keeps the controller busy for its time on the virtual clock, shown in the
// family's status bit, and the first poll after that time sees it ready.
TEST_P(EbdArrayFamilyTest, BusyForEachOperationsTimeThenReady) {
    // The time is a pointer to a member, so the expected duration comes from the controller under
    // test and not from a number repeated here. The before step does all that the command needs,
    // leaving the command itself as the one thing to be timed.
    struct Case {
        const char* what;
        uint8_t cmd;
        uint64_t EbdFlashTiming::*time;
        std::function<void(EbdHost&)> before;
    };
    // Loads the page but does not send 0x70. The load sets its own address, so this case programs
    // page 0x300 and not the 0x100 set for the others.
    const auto loadPage = [](EbdHost& h) {
        h.SetProgramTiming();
        h.LoadPage(0x300, Pattern(128));
    };
    const Case cases[] = {
        {"byte read", 0x03, &EbdFlashTiming::readUs, [](EbdHost&) {}},
        {"information read", 0x90, &EbdFlashTiming::readUs, [](EbdHost&) {}},
        {"page erase", 0x20, &EbdFlashTiming::pageEraseUs,
         [](EbdHost& h) { h.SetEraseTiming(false); }},
        {"chip erase", 0x60, &EbdFlashTiming::chipEraseUs,
         [](EbdHost& h) { h.SetEraseTiming(true); }},
        {"byte program", 0x02, &EbdFlashTiming::byteProgramUs,
         [](EbdHost& h) {
             // The byte must be in the data register before 0x02 is sent, since a write to it
             // during the program is a problem.
             h.SetProgramTiming();
             h.Write(h.f.data2, 0x5A);
         }},
        {"page program", 0x70, &EbdFlashTiming::pageProgramUs, loadPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh host for each operation keeps busyPolls and the problem list to this one
        // command.
        EbdHost host(GetParam());
        host.Prepare();
        // Comes before the preparation step because the page load there replaces this address with
        // its own; the other way round, the address write would land inside an open page load.
        host.SetAddress(0x100);
        c.before(host);
        const uint64_t time = host.flash->Timing().*c.time;
        ASSERT_GT(time, 0u);
        host.Command(c.cmd);
        // Taken once the command has been written, so the port cycles spent sending it are not
        // counted as busy time.
        const uint64_t start = host.Now();
        uint64_t busyPolls = 0;
        while (host.Busy()) {
            // Busy() moves the clock itself, so this compares the time after the poll. A
            // controller that stays busy too long fails here instead of keeping the loop running.
            ASSERT_LT(host.Now(), start + time);
            ++busyPolls;
        }
        EXPECT_GE(host.Now(), start + time);
        EXPECT_LT(host.Now(), start + time + 4);  // one poll costs three port cycles
        // Without this, a controller that is never busy could pass if the clock happened to reach
        // the limit in a single poll.
        EXPECT_GT(busyPolls, 0u);
        // The controller counts just the polls that found it busy. The last poll, which saw it
        // ready, is in neither number.
        EXPECT_EQ(host.flash->Counters().busyPolls, busyPolls);
        EXPECT_EQ(host.Problems(), Lines{});
    }
}

// Runs both tests above for each of the six families, twelve runs in all, named by EbdFamilyName
// so that a failure shows the family.
INSTANTIATE_TEST_SUITE_P(Families, EbdArrayFamilyTest,
                         ::testing::Values(testing::k7B52, testing::k4F70, testing::k4F85,
                                           testing::k4F90, testing::k6E01, testing::kC51),
                         testing::EbdFamilyName);

// The operations' times are those of a real part: a byte in tens of microseconds, a page in a
// millisecond or two, an erase in milliseconds and the whole array in tens of them.
TEST(EbdArrayTest, TimingsAreThoseOfARealPart) {
    // These are the default values. The tests hold them to ranges, not exact numbers, so a time
    // may be changed within its range without touching this test; the busy test reads whatever the
    // controller uses.
    const EbdFlashTiming t;
    EXPECT_LT(t.readUs, 10u);
    EXPECT_GE(t.byteProgramUs, 10u);
    EXPECT_LT(t.byteProgramUs, 100u);
    EXPECT_GE(t.pageProgramUs, 1000u);
    EXPECT_LE(t.pageProgramUs, 2000u);
    EXPECT_GE(t.pageEraseUs, 1000u);
    EXPECT_LT(t.pageEraseUs, 10000u);
    EXPECT_GE(t.chipEraseUs, 10000u);
    EXPECT_LT(t.chipEraseUs, 100000u);
}

// A page load programs only inside the page its first byte chose. A load that runs on past the
// page's end loses the bytes beyond it, and says where: a stream goes on to 0x200, while a family
// that latches each byte by its low address byte alone wraps to 0x100.
TEST(EbdArrayTest, PageLoadsStayInsideTheirPage) {
    // One ProgramPage call. The address must not be below 0x1F0, because the piece's offset in the
    // image is the unsigned difference from it.
    struct Piece {
        uint32_t address, count;
    };
    struct Case {
        const char* what;
        const EbdFamily& family;
        std::vector<Piece> pieces;
        uint32_t programmedTo;  // bytes from 0x1F0 up to here are programmed, the rest erased
        std::string crossing;   // the problem, if any
    };
    // 0x1F0 lies in the page that starts at 0x180 and ends at 0x1FF. A stream counts its address
    // up, so the first byte too many would go to 0x200.
    const std::string crossesAt200 =
        "page load of 000180 crosses its page at 000200: the byte is not taken";
    // Here the latch goes from low byte 0xFF to 0x00 while the high byte stays 0x01, so the first
    // byte too many is aimed at 0x100.
    const std::string crossesAt100 =
        "page load of 000180 crosses its page at 000100: the byte is not taken";
    // The good split of 200 bytes fills the rest of the first page (16 bytes, to 0x200), one whole
    // page (128, to 0x280) and the start of a third (56, to 0x2B8). In the crossing cases just the
    // first 16 bytes fit, so programming stops at 0x200 whether 32 or 128 were sent.
    const Case cases[] = {
        {"200 bytes in three pieces, streamed",
         testing::k4F85,
         {{0x1F0, 16}, {0x200, 128}, {0x280, 56}},
         0x2B8,
         ""},
        {"200 bytes in three pieces, latched",
         testing::k6E01,
         {{0x1F0, 16}, {0x200, 128}, {0x280, 56}},
         0x2B8,
         ""},
        {"200 bytes in three pieces, 16-bit addresses",
         testing::k7B52,
         {{0x1F0, 16}, {0x200, 128}, {0x280, 56}},
         0x2B8,
         ""},
        {"a stream past the page end", testing::k4F85, {{0x1F0, 32}}, 0x200, crossesAt200},
        {"latches past the page end", testing::k6E01, {{0x1F0, 32}}, 0x200, crossesAt100},
        {"latches past the page end, 16-bit addresses",
         testing::k7B52,
         {{0x1F0, 32}},
         0x200,
         crossesAt100},
        {"a whole page from its middle on", testing::k4F90, {{0x1F0, 128}}, 0x200, crossesAt200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EbdHost host(c.family);
        host.Prepare();
        // 256 bytes cover the longest case: its last piece starts at offset 0x90 and ends at 0xC8.
        const std::vector<uint8_t> image = Pattern(0x100);
        for (const Piece& p : c.pieces)
            host.ProgramPage(p.address, std::span(image).subspan(p.address - 0x1F0, p.count));
        // Reads 224 bytes, up to 0x2CF, which leaves 24 bytes beyond the longest case to show that
        // nothing was programmed past its end.
        const std::vector<uint8_t> back = host.ReadBytes(0x1F0, 0xE0);
        for (uint32_t i = 0; i < back.size(); ++i) {
            const uint8_t expected = 0x1F0 + i < c.programmedTo ? image[i] : 0xFF;
            ASSERT_EQ(back[i], expected) << std::hex << "at " << 0x1F0 + i;
        }
        // This is where a latched load wraps to. It must still be erased: the byte is dropped, not
        // written to the wrapped address.
        EXPECT_EQ(host.ReadByte(0x100), 0xFF);
        Lines problems;
        // One line for the load, however many bytes were lost: the 128-byte case drops 112 and
        // still reports once.
        if (!c.crossing.empty()) problems.push_back(ProblemLine(c.family, c.crossing));
        EXPECT_EQ(host.Problems(), problems);
        // A load that lost bytes still counts as one page program, while bytesProgrammed counts
        // just the bytes taken, for example 0x200 - 0x1F0 = 16.
        EXPECT_EQ(host.flash->Counters().pagePrograms, c.pieces.size());
        EXPECT_EQ(host.flash->Counters().bytesProgrammed, c.programmedTo - 0x1F0);
    }
}

// 4F8x, 4F9x and 6E0x take an erase or a program only once the unlock sequence was written with
// the family's value, in order; a refused operation leaves the array as it was. The other
// families need no unlocking.
TEST(EbdArrayTest, TheArrayIsLockedUntilTheUnlockSequence) {
    using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
    struct Case {
        const char* what;
        const EbdFamily& family;
        Writes writes;
        bool takes;
    };
    // The two sequences differ in the value for 0x1024 alone, 9C or C9, so swapping them between
    // families tests that value and nothing else.
    const Writes for4F = {{0x1021, 0x10}, {0x1024, 0x9C}, {0x1000, 0x80}, {0x1001, 0x00}};
    const Writes for6E = {{0x1021, 0x10}, {0x1024, 0xC9}, {0x1000, 0x80}, {0x1001, 0x00}};
    // A wrong value for a step breaks the sequence, and it can be started again from 0x1021.
    // Writes to registers outside the sequence do not break it. The case with the last step
    // missing is built from an iterator range that leaves out the write to 0x1001.
    const Case cases[] = {
        {"4F85, nothing written", testing::k4F85, {}, false},
        {"4F85, the sequence", testing::k4F85, for4F, true},
        {"4F90, the sequence", testing::k4F90, for4F, true},
        {"6E01, the sequence", testing::k6E01, for6E, true},
        {"6E01, the 4F8x value", testing::k6E01, for4F, false},
        {"4F85, the 6E0x value", testing::k4F85, for6E, false},
        {"4F85, out of order",
         testing::k4F85,
         {{0x1024, 0x9C}, {0x1021, 0x10}, {0x1000, 0x80}, {0x1001, 0x00}},
         false},
        {"4F85, the last step missing", testing::k4F85, {for4F.begin(), for4F.end() - 1}, false},
        {"4F85, other registers written between the steps",
         testing::k4F85,
         {{0x1021, 0x10},
          {0x1030, 0x12},
          {0x1024, 0x9C},
          {0xFEAD, 0x08},
          {0x1000, 0x80},
          {0x1001, 0x00}},
         true},
        {"4F85, a wrong step, then the whole sequence",
         testing::k4F85,
         {{0x1021, 0x10},
          {0x1024, 0x00},
          {0x1021, 0x10},
          {0x1024, 0x9C},
          {0x1000, 0x80},
          {0x1001, 0x00}},
         true},
        {"7B52 has no lock", testing::k7B52, {}, true},
        {"4F70 has no lock", testing::k4F70, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Prepare() is left out on purpose here: it would unlock the array before the case's own
        // writes are tried.
        EbdHost host(c.family);
        // Puts a programmed byte straight into the cells, past the lock, so that a refused erase
        // can be told from one that happened: 0x00 stays or becomes 0xFF.
        host.flash->Array().Cells()[0x100] = 0x00;
        for (auto [addr, value] : c.writes)
            host.Write(addr, value);
        host.ErasePage(0x100);
        // 0x180 starts the next page, so the erase of page 0x100 has no part in what is read back
        // here.
        host.ProgramByte(0x180, 0x12);
        // Families without a lock must report themselves unlocked from the start, as the last two
        // cases expect with no writes at all.
        EXPECT_EQ(host.flash->Unlocked(), c.takes);
        EXPECT_EQ(host.ReadByte(0x100), c.takes ? 0xFF : 0x00);
        EXPECT_EQ(host.ReadByte(0x180), c.takes ? 0x12 : 0xFF);
        Lines problems;
        if (!c.takes) {
            problems = {
                ProblemLine(c.family, "page erase at 000100 refused: the array is locked"),
                ProblemLine(c.family, "byte program at 000180 refused: the array is locked")};
        }
        EXPECT_EQ(host.Problems(), problems);
        EXPECT_EQ(host.flash->Counters().refused, c.takes ? 0u : 2u);
    }
}

// An erase or program with another value in the family's timing register still happens, but the
// part's margins are off, and that is a problem.
TEST(EbdArrayTest, AWrongTimingValueIsAProblemButTheOperationHappens) {
    struct Case {
        const EbdFamily& family;
        const char* op;
        uint16_t reg;
        uint8_t value;
        std::string line;  // empty: the family expects nothing of that register here
    };
    // 4F85 wants 12 for both kinds of erase, but 6E01 wants 0D for a page and 0C for the chip, so
    // two of its cases give each erase the other's value. 7B52 has its value checked on erases and
    // not on a page program, and 4F70's page erase has none to check; those cases expect no line.
    const Case cases[] = {
        {testing::k4F85, "page erase", 0x1030, 0x00,
         "page erase at 000100 with regXbiA (1030) = 00, not 12: the part's programming margins "
         "are off"},
        {testing::k4F85, "chip erase", 0x1030, 0x0C,
         "chip erase with regXbiA (1030) = 0C, not 12: the part's programming margins are off"},
        {testing::k4F90, "page program", 0x1031, 0x09,
         "page program at 000100 with regXbiB (1031) = 09, not 07: the part's programming "
         "margins are off"},
        {testing::k4F85, "byte program", 0x1031, 0x00,
         "byte program at 000100 with regXbiB (1031) = 00, not 07: the part's programming "
         "margins are off"},
        {testing::k6E01, "chip erase", 0x1030, 0x0D,
         "chip erase with regXbiA (1030) = 0D, not 0C: the part's programming margins are off"},
        {testing::k6E01, "page erase", 0x1030, 0x0C,
         "page erase at 000100 with regXbiA (1030) = 0C, not 0D: the part's programming margins "
         "are off"},
        {testing::k6E01, "page program", 0x1031, 0x07,
         "page program at 000100 with regXbiB (1031) = 07, not 09: the part's programming "
         "margins are off"},
        {testing::k7B52, "page erase", 0xF01F, 0x00,
         "page erase at 000100 with regMiscB (F01F) = 00, not 21: the part's programming margins "
         "are off"},
        {testing::k7B52, "chip erase", 0xF01F, 0x30,
         "chip erase with regMiscB (F01F) = 30, not 21: the part's programming margins are off"},
        {testing::k7B52, "page program", 0xF01F, 0x00, ""},
        {testing::k4F70, "page erase", 0x1030, 0x00, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + ProblemLine(c.family, ""));
        EbdHost host(c.family);
        const std::string op = c.op;
        const bool erase = op.find("erase") != std::string::npos;
        host.Prepare();
        // An erase needs a programmed byte to show its effect. The programs start from an erased
        // 0xFF and write 0x00.
        if (erase) host.flash->Array().Cells()[0x100] = 0x00;
        // Written after Prepare(), and the operation is then sent as plain commands, so the wrong
        // value is still in the register when the command arrives.
        host.Write(c.reg, c.value);
        host.SetAddress(0x100);
        if (op == "page program") {
            host.LoadPage(0x100, std::vector<uint8_t>{0x00});
            host.CommandAndWait(0x70);
        } else if (op == "byte program") {
            host.Write(host.f.data2, 0x00);
            host.CommandAndWait(0x02);
        } else {
            host.CommandAndWait(op == "chip erase" ? 0x60 : 0x20);
        }
        EXPECT_EQ(host.ReadByte(0x100), erase ? 0xFF : 0x00);
        // One line for the operation, after the "unlocked" line on families that have a lock. The
        // wrong timing value goes to the problems and not to the log.
        EXPECT_EQ(host.flash->Log().size(), c.family.unlockValue ? 2u : 1u);
        Lines problems;
        if (!c.line.empty()) problems.push_back(ProblemLine(c.family, c.line));
        EXPECT_EQ(host.Problems(), problems);
    }
}

// Everything a host does against the protocol is one line, and the array is left as the line
// says.
TEST(EbdArrayTest, MisuseIsOneProblemLineEach) {
    struct Case {
        const char* what;
        const EbdFamily& family;
        std::function<void(EbdHost&)> act;
        Lines lines;
        uint8_t at100 = 0xFF;  // the array byte at 0x100 afterwards
    };
    // Sends the page erase without waiting for it, so whatever the case writes next meets a busy
    // controller.
    const auto erasing = [](EbdHost& h) {
        h.Prepare();
        h.SetEraseTiming(false);
        h.SetAddress(0x100);
        h.Command(0x20);
    };
    // The three cases past the array use the first address outside it: 0x8000 for 32 KiB, 0x20000
    // for 128 KiB and 0x2000 for 8 KiB. Where a case names no byte for 0x100, the array must still
    // be erased there at the end.
    const Case cases[] = {
        {"a stream on a family that latches",
         testing::k6E01,
         [](EbdHost& h) {
             h.Command(0x80);
             h.Command(0xA0);
         },
         {"unknown command A0"}},
        {"command while erasing",
         testing::k4F85,
         [&](EbdHost& h) {
             erasing(h);
             h.Command(0x03);
         },
         {"command 03 written while busy erasing page 000100"}},
        {"address while erasing the chip",
         testing::k6E01,
         [](EbdHost& h) {
             h.Prepare();
             h.SetEraseTiming(true);
             h.Command(0x60);
             h.Write(h.f.adrM, 0x02);
         },
         {"address register FEA9 written while busy erasing the chip"}},
        {"byte to program while programming",
         testing::k7B52,
         [](EbdHost& h) {
             // This program runs to its end, so 0x100 holds 0x00 at the check. The busy write
             // comes during the second program, at 0x101.
             h.ProgramByte(0x100, 0x00);
             h.SetAddress(0x101);
             h.Write(h.f.data2, 0x11);
             h.Command(0x02);
             h.Write(h.f.data2, 0x22);
         },
         {"data register FEAA written while busy programming 000101"},
         0x00},
        {"control register while programming a page",
         testing::k4F85,
         [](EbdHost& h) {
             h.Prepare();
             h.SetProgramTiming();
             // The expected byte is Pattern(1)[0], so this relies on a pattern starting with the
             // same byte whatever its length.
             h.LoadPage(0x100, Pattern(4));
             h.Command(0x70);
             h.Write(h.f.ctrl, 0x00);
         },
         {"control register FEAD written while busy programming page 000100"},
         Pattern(1)[0]},
        {"a byte programmed twice",
         testing::k4F70,
         [](EbdHost& h) {
             h.ProgramByte(0x100, 0x0F);
             // Programming can clear bits but not set them, so the cell ends as 0x0F & 0xF0 =
             // 0x00.
             h.ProgramByte(0x100, 0xF0);
         },
         {"byte program at 000100: F0 over 0F, a byte not erased"},
         0x00},
        {"0xFF over a programmed byte needs no pulse",
         testing::k4F70,
         [](EbdHost& h) {
             h.ProgramByte(0x100, 0x0F);
             // 0xFF clears no bits, so the cell keeps 0x0F and no problem is raised, although the
             // byte was not erased.
             h.ProgramByte(0x100, 0xFF);
         },
         {},
         0x0F},
        {"a page programmed twice",
         testing::k6E01,
         [](EbdHost& h) {
             h.Prepare();
             h.ProgramPage(0x100, std::vector<uint8_t>{0xFF, 0x12, 0x34});
             // The first program left 0x100 at 0xFF, so that byte still counts as erased and takes
             // 0x00. The bytes at 0x101 and 0x102 are the two reported.
             h.ProgramPage(0x100, std::vector<uint8_t>{0x00, 0x56, 0x78});
         },
         {"page program at 000100 over 2 byte(s) not erased, the first at 000101"},
         0x00},
        {"0x70 without a page load",
         testing::k4F85,
         [](EbdHost& h) { h.Command(0x70); },
         {"page program (70) without a page load"}},
        {"0xA0 without a page load",
         testing::k4F90,
         [](EbdHost& h) { h.Command(0xA0); },
         {"page stream (A0) without a page load"}},
        {"a stream end without a stream",
         testing::k4F85,
         [](EbdHost& h) {
             // Opens a page load but no stream, so the write to 0x102F has nothing to end.
             h.Command(0x80);
             h.Write(0x102F, 0x01);
         },
         {"stream end (102F) without a page stream"}},
        {"0x70 while the stream is open",
         testing::k4F85,
         [](EbdHost& h) {
             h.Prepare();
             h.SetProgramTiming();
             h.SetAddress(0x100);
             h.Command(0x80);
             h.Command(0xA0);
             h.Write(h.f.data2, 0x42);
             // The stream was never ended through 0x102F. That is reported, but the loaded byte is
             // programmed all the same.
             h.CommandAndWait(0x70);
         },
         {"page program (70) while the page stream is still open"},
         0x42},
        {"another command inside a page load",
         testing::k7B52,
         [](EbdHost& h) {
             h.LoadPage(0x100, std::vector<uint8_t>{0x00});
             // The read command ends the load and drops its byte, so the 0x70 after it finds no
             // load and adds a second line; 0x100 stays erased.
             h.CommandAndWait(0x03);
             h.CommandAndWait(0x70);
         },
         {"command 03 inside a page load: the loaded bytes are dropped",
          "page program (70) without a page load"}},
        {"a page load opened twice",
         testing::k4F70,
         [](EbdHost& h) {
             h.LoadPage(0x100, std::vector<uint8_t>{0x00});
             // The second load replaces the first, so 0x70 programs 0x101 alone and the byte meant
             // for 0x100 is lost.
             h.LoadPage(0x101, std::vector<uint8_t>{0x01});
             h.CommandAndWait(0x70);
         },
         {"page load opened again before 70: the loaded bytes are dropped"}},
        {"past the 16-bit array of 7B5x",
         testing::k7B52,
         [](EbdHost& h) { h.ErasePage(0x8000); },
         {"page erase at 008000 is outside the 32 KiB array"}},
        {"a read past the array",
         testing::k4F85,
         [](EbdHost& h) { h.ReadByte(0x20000); },
         {"byte read at 020000 is outside the 128 KiB array"}},
        {"a page load past the array",
         testing::kC51,
         [](EbdHost& h) { h.ProgramPage(0x2000, std::vector<uint8_t>{0x00}); },
         {"page program at 002000 is outside the 8 KiB array"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EbdHost host(c.family);
        c.act(host);
        Lines lines;
        for (const std::string& l : c.lines)
            lines.push_back(ProblemLine(c.family, l));
        EXPECT_EQ(host.Problems(), lines);
        // 100 ms is longer than the slowest operation, as the timing test keeps a chip erase below
        // that. Anything a case left running has ended before the cell is checked.
        host.board.Clock().AdvanceUs(100'000);
        // Looks at the array directly, because a case may leave a page load open and a read
        // command would then be a problem of its own.
        EXPECT_EQ(host.flash->Array().At(0x100), c.at100);
    }
}

// On 7B5x 0xFEAA is the byte to program: writing it never moves the 16-bit address.
TEST(EbdArrayTest, On7B5xTheByteToProgramSitsWhereOthersHaveTheHighAddress) {
    EbdHost host(testing::k7B52);
    host.SetAddress(0x0105);
    host.Write(0xFEAA, 0x3C);
    host.CommandAndWait(0x02);
    // The address also stays put after the program: it does not move on to the next byte.
    EXPECT_EQ(host.flash->Address(), 0x0105u);
    EXPECT_EQ(host.ReadByte(0x0105), 0x3C);

    EbdHost other(testing::k4F70);
    other.SetAddress(0x0105);
    // Written after SetAddress(), this supplies the high byte: 0x01 over 0x0105 gives 0x010105.
    // The byte to program then goes to 0xFEAB.
    other.Write(0xFEAA, 0x01);
    other.Write(0xFEAB, 0x3C);
    other.CommandAndWait(0x02);
    EXPECT_EQ(other.flash->Address(), 0x010105u);
    EXPECT_EQ(other.ReadByte(0x010105), 0x3C);
    // Shows that the high byte took part in the program: with 16 bits alone, 0x3C would have
    // landed here.
    EXPECT_EQ(other.ReadByte(0x0105), 0xFF);
    EXPECT_EQ(host.Problems(), Lines{});
    EXPECT_EQ(other.Problems(), Lines{});
}

}  // namespace
}  // namespace bench
