// The EC's SPI host and the SPI flash parts behind it, driven from the host's side register by
// register, against what the chips and parts do: the host's register sets and busy bit, each
// part's ID answers, write enable, programming, page wrap, AAI sequences, erase opcodes, block
// protection, busy times and when a command is carried out.
#include "bench/models/spi_flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/harness/spi_flash_board.h"
#include "bench/models/spi_host.h"
#include "tests/bench/spi_host_driver.h"
#include "tests/support/pattern.h"

namespace bench {
namespace {

using testing::kSpiRegisters;
using testing::kSpiRegistersHigh;
using testing::SpiHostDriver;
using Bytes = std::vector<uint8_t>;
namespace op = testing::spi;

constexpr uint16_t kChipId = 0x5D10;  // an EC with its firmware in an SPI flash

// Each built-in part as its data sheet gives it: the 9F answer (0: the part does not know 9F),
// the manufacturer and device bytes of AB and 90, size, erase opcodes, how it programs, whether
// a status write needs EWSR before it, and whether it powers up with its blocks protected.
struct PartCase {
    const char* name;
    uint32_t jedecId;
    uint8_t maker, device;
    uint32_t sizeKiB;
    uint8_t sectorErase, chipErase;
    SpiProgramKind program;
    bool ewsr, protectedAtPowerUp;
};

using Kind = SpiProgramKind;
constexpr PartCase kParts[] = {
    {"A25L010", 0, 0x37, 0x30, 128, 0x20, 0xC7, Kind::Page, false, false},
    {"MX25L1005", 0xC22011, 0xC2, 0x10, 128, 0x20, 0xC7, Kind::Page, false, false},
    {"MX25L4005", 0xC22013, 0xC2, 0x12, 512, 0x20, 0xC7, Kind::Page, false, false},
    {"MX25L8005", 0xC22014, 0xC2, 0x13, 1024, 0x20, 0xC7, Kind::Page, false, false},
    {"MX25L1605", 0xC22015, 0xC2, 0x14, 2048, 0x20, 0xC7, Kind::Page, false, false},
    {"Pm25LV040A", 0x7F9D7E, 0x9D, 0x7E, 512, 0xD7, 0xC7, Kind::Page, false, false},
    {"Pm25LV010", 0, 0x7F, 0x9D, 128, 0xD7, 0xC7, Kind::Page, false, false},
    {"Pm25LD010C", 0x7F9D21, 0x9D, 0x21, 128, 0xD7, 0xC7, Kind::Page, false, false},
    {"SP25FL008A", 0x010213, 0x01, 0x13, 1024, 0xD8, 0xC7, Kind::Page, false, false},
    {"SST25VF080B", 0xBF258E, 0xBF, 0x8E, 1024, 0x20, 0x60, Kind::AaiWord, true, true},
    {"SST25LF080A", 0, 0xBF, 0x80, 1024, 0x20, 0x60, Kind::AaiByte, true, true},
    {"TS25L020A", 0x373012, 0x37, 0x12, 256, 0x20, 0xC7, Kind::Page, true, false},
    {"W25X40", 0xEF3013, 0xEF, 0x12, 512, 0x20, 0xC7, Kind::Page, false, false},
    {"W25X80", 0xEF3014, 0xEF, 0x13, 1024, 0x20, 0xC7, Kind::Page, false, false},
};

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const SpiFlashPart& BuiltIn(const char* name) {
    const SpiFlashPart* part = FindSpiFlashPart(name);
    if (!part) {
        ADD_FAILURE() << "no built-in part " << name;
        std::abort();
    }
    return *part;
}

SpiHost& PutFlash(Board& board, EcChip& ec, const SpiFlashPart& part) {
    std::string error;
    SpiHost* host = AddSpiFlash(board, ec, part, error);
    if (!host) {
        ADD_FAILURE() << error;
        std::abort();
    }
    return *host;
}

bool Has(const std::string& line, const char* text) {
    return line.find(text) != std::string::npos;
}

// A board with one EC and a part behind its SPI host; `spi` drives it through the EC's window.
struct SpiBench {
    explicit SpiBench(const SpiFlashPart& part, uint16_t chipId = kChipId,
                      const SpiHostLayout& regs = kSpiRegisters)
        : ec(*board.AddIndexedEc(chipId)),
          host(PutFlash(board, ec, part)),
          flash(*host.Flash()),
          spi(board, regs) {}
    explicit SpiBench(const PartCase& part) : SpiBench(BuiltIn(part.name)) {}

    void Unprotect(const PartCase& part) {
        if (part.protectedAtPowerUp) spi.WriteStatus(0x00, part.ewsr);
    }
    // Waits out a long operation without polling through all of it.
    void SkipBusy() {
        board.Clock().AdvanceUs(flash.BusyUntilUs() - board.Clock().NowUs());
        spi.WaitReady();
    }
    // Time moves only by AdvanceUs: port cycles and transfers cost nothing.
    void FreezeTime() {
        board.Bus().SetCycleUs(0);
        host.SetTransferUs(0);
    }
    size_t Erased() const {
        return std::count(flash.Contents().begin(), flash.Contents().end(), 0xFF);
    }
    std::vector<std::string> Problems() const { return board.Problems(); }

    Board board;
    EcChip& ec;
    SpiHost& host;
    SpiFlash& flash;
    SpiHostDriver spi;
};

Bytes WithAddress(uint8_t opcode, uint32_t address, const Bytes& data = {}) {
    return SpiHostDriver::WithAddress(opcode, address, data);
}

// ---- The SPI host ------------------------------------------------------------------------------

// Each family has its SPI host at the registers of its register map, and a byte sent there
// reaches the flash; a byte sent without chip select reaches nothing and reads the floating bus.
TEST(SpiHostTest, EachFamilyReachesTheFlashThroughItsRegisters) {
    struct Case {
        uint16_t chipId;
        const SpiHostLayout& regs;
    };
    const Case cases[] = {
        {0x5D10, kSpiRegisters},     {0x0C51, kSpiRegisters},     {0x8987, kSpiRegisters},
        {0x4F85, kSpiRegistersHigh}, {0x4F91, kSpiRegistersHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chipId);
        const SpiHostLayout layout = SpiHost::LayoutOf(c.chipId);
        EXPECT_EQ(layout.dataIn, c.regs.dataIn);
        EXPECT_EQ(layout.dataOut, c.regs.dataOut);
        EXPECT_EQ(layout.control, c.regs.control);

        SpiBench b(BuiltIn("W25X80"), c.chipId, c.regs);
        EXPECT_EQ(b.spi.Transact({op::kJedecId}, 3), (Bytes{0xEF, 0x30, 0x14}));
        EXPECT_EQ(b.host.Counters().busyPolls, 0u) << "the first poll sees each transfer done";
        EXPECT_EQ(b.Problems(), std::vector<std::string>{});

        const uint64_t bytes = b.flash.Counters().bytes;
        EXPECT_EQ(b.spi.Transfer(op::kJedecId), 0xFF);
        EXPECT_EQ(b.flash.Counters().bytes, bytes);
        ASSERT_EQ(b.Problems().size(), 1u);
        EXPECT_TRUE(Has(b.Problems()[0], "not selected")) << b.Problems()[0];
    }
}

// Each byte written to data-out keeps control bit 1 set for the transfer time; until then
// data-in holds the byte before, and a byte written meanwhile is lost. The host's own bits of
// control stay as written and bit 1 cannot be written.
TEST(SpiHostTest, EachByteKeepsTheHostBusyForItsTransferTime) {
    SpiBench b(BuiltIn("W25X80"));
    const SpiHostLayout& r = kSpiRegisters;
    b.host.SetTransferUs(20);
    b.spi.Write(r.control, 0xEF);  // all but chip select
    EXPECT_EQ(b.spi.Read(r.control), 0xED);
    b.spi.Select();
    EXPECT_EQ(b.spi.Transfer(op::kJedecId), 0xFF);

    b.spi.Write(r.dataOut, 0x00);
    const uint64_t start = b.spi.Now();
    EXPECT_EQ(b.spi.Read(r.control), SpiHostDriver::kControlSelect | SpiHostDriver::kControlBusy);
    EXPECT_EQ(b.spi.Read(r.dataIn), 0xFF) << "the byte before, while busy";
    b.spi.Write(r.dataOut, 0x00);  // lost
    while (b.spi.HostBusy()) {
        ASSERT_LT(b.spi.Now(), start + 20);
    }
    EXPECT_LT(b.spi.Now(), start + 20 + 3) << "ready at the first poll after the transfer time";
    EXPECT_EQ(b.spi.Read(r.dataIn), 0xEF);
    EXPECT_EQ(b.spi.Transfer(0x00), 0x30) << "the lost byte never reached the flash";

    b.spi.Write(r.dataOut, 0x00);
    b.spi.Deselect();  // while the byte is still being clocked
    const std::vector<std::string> problems = b.Problems();
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_TRUE(Has(problems[0], "read while a transfer is busy")) << problems[0];
    EXPECT_TRUE(Has(problems[1], "the byte is lost")) << problems[1];
    EXPECT_TRUE(Has(problems[2], "chip select released while a transfer is busy")) << problems[2];
}

// ---- The flash parts ---------------------------------------------------------------------------

// 9F gives the three JEDEC bytes, or FF FF FF from the floating bus on a part that does not know
// it; AB and 90 give manufacturer and device byte over and over, the device first when address
// bit 0 is set. Every part is found by its name in any case.
TEST(SpiFlashTest, EveryPartAnswersItsIds) {
    ASSERT_EQ(BuiltInSpiFlashParts().size(), std::size(kParts));
    for (const PartCase& p : kParts) {
        SCOPED_TRACE(p.name);
        const SpiFlashPart* part = FindSpiFlashPart(Lower(p.name));
        ASSERT_NE(part, nullptr);
        SpiBench b(*part);
        EXPECT_EQ(b.flash.Size(), p.sizeKiB * 1024);
        const Bytes jedec = p.jedecId == 0 ? Bytes{0xFF, 0xFF, 0xFF}
                                           : Bytes{static_cast<uint8_t>(p.jedecId >> 16),
                                                   static_cast<uint8_t>(p.jedecId >> 8),
                                                   static_cast<uint8_t>(p.jedecId)};
        EXPECT_EQ(b.spi.Transact({op::kJedecId}, 3), jedec);
        const Bytes ab = b.spi.Transact(WithAddress(op::kSignature, 0), 4);
        EXPECT_EQ(ab, (Bytes{p.maker, p.device, p.maker, p.device}));
        EXPECT_EQ(b.spi.Transact(WithAddress(op::kIds, 0), 2), (Bytes{p.maker, p.device}));
        EXPECT_EQ(b.spi.Transact(WithAddress(op::kIds, 1), 2), (Bytes{p.device, p.maker}));
        EXPECT_EQ(b.Problems(), std::vector<std::string>{});
    }
}

// 02 without write enable leaves the array as it was (a real part ignores it; the bench logs the
// host's mistake), and programming only clears bits: F0 then 3C leaves 30.
TEST(SpiFlashTest, ProgramNeedsWriteEnableAndOnlyClearsBits) {
    constexpr uint32_t kAt = 0x1234;
    for (const PartCase& p : kParts) {
        SCOPED_TRACE(p.name);
        SpiBench b(p);
        b.Unprotect(p);
        b.spi.Transact(WithAddress(op::kProgram, kAt, {0x00}));
        EXPECT_EQ(b.spi.ReadArray(kAt, 1), Bytes{0xFF});
        b.spi.Program(kAt, {0xF0});
        EXPECT_EQ(b.spi.Status(), 0x00) << "the program used up write enable";
        b.spi.Program(kAt, {0x3C});
        EXPECT_EQ(b.spi.ReadArray(kAt, 2), (Bytes{0x30, 0xFF}));

        const std::vector<std::string> problems = b.Problems();
        ASSERT_EQ(problems.size(), 2u);
        EXPECT_TRUE(Has(problems[0], "without write enable")) << problems[0];
        EXPECT_TRUE(Has(problems[1], "not erased")) << problems[1];
    }
}

// A page program's data goes into the page of its address, wrapping to the page's start; of more
// than a page only the last 256 bytes count. Nothing outside the page changes.
TEST(SpiFlashTest, PageProgramWrapsInsideItsPage) {
    struct Case {
        uint32_t address;
        size_t count;
    };
    const Case cases[] = {{0x1F0, 32}, {0x100, 300}, {0x1FF, 256}, {0x100, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SCOPED_TRACE(c.count);
        SpiBench b(BuiltIn("W25X80"));
        const Bytes data = test::Pattern(c.count, 1);
        b.spi.Program(c.address, data);

        Bytes expected(0x300, 0xFF);
        const uint32_t page = c.address & ~0xFFu;
        for (size_t k = 0; k < c.count; ++k)
            expected[page + (c.address + k) % 256] = data[k];
        EXPECT_EQ(b.spi.ReadArray(0, expected.size()), expected);
        EXPECT_EQ(b.Problems(), std::vector<std::string>{});
    }
}

// AF (AD) with an address and one byte (word), then AF d (AD d0 d1) at the following addresses,
// WEL and the AAI bit set all along; only 05 and 04 are taken besides; 04 ends the sequence, and
// the next AF (AD) must bring an address again.
TEST(SpiFlashTest, AaiSequenceRunsFromOneAddressUntilWriteDisable) {
    struct Case {
        const char* part;
        uint8_t opcode;
        size_t unit;
    };
    const Case cases[] = {{"SST25LF080A", op::kAaiByte, 1}, {"SST25VF080B", op::kAaiWord, 2}};
    constexpr uint32_t kStart = 0x2000;
    constexpr size_t kUnits = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        SpiBench b(BuiltIn(c.part));
        b.spi.WriteStatus(0x00, true);
        const Bytes data = test::Pattern(kUnits * c.unit, 1);
        auto unitData = [&](size_t i) {
            return Bytes(data.begin() + i * c.unit, data.begin() + (i + 1) * c.unit);
        };
        auto unit = [&](size_t i) {
            Bytes bytes = unitData(i);
            bytes.insert(bytes.begin(), c.opcode);
            return bytes;
        };

        b.spi.WriteEnable();
        b.spi.Transact(WithAddress(c.opcode, kStart, unitData(0)));
        b.spi.WaitReady();
        EXPECT_EQ(b.spi.Status(), op::kWel | op::kAai);
        b.spi.Transact(WithAddress(op::kProgram, 0x3000, {0x00}));  // not taken
        for (size_t i = 1; i < kUnits; ++i) {
            b.spi.Transact(unit(i));
            b.spi.WaitReady();
        }
        EXPECT_EQ(b.spi.Status(), op::kWel | op::kAai);
        b.spi.WriteDisable();
        EXPECT_EQ(b.spi.Status(), 0x00);

        b.spi.WriteEnable();
        b.spi.Transact(unit(0));  // a new sequence without its address
        Bytes expected = data;
        expected.push_back(0xFF);
        EXPECT_EQ(b.spi.ReadArray(kStart, expected.size()), expected);
        EXPECT_EQ(b.spi.ReadArray(0x3000, 1), Bytes{0xFF});

        const std::vector<std::string> problems = b.Problems();
        ASSERT_EQ(problems.size(), 2u);
        EXPECT_TRUE(Has(problems[0], "during an AAI sequence")) << problems[0];
        EXPECT_TRUE(Has(problems[1], "not carried out")) << problems[1];
    }
}

// The part's own sector-erase opcode erases the 4 KiB sector of its address and its own
// chip-erase opcode the whole array; the other erase opcodes are not the part's and do nothing.
TEST(SpiFlashTest, EachPartErasesWithItsOwnOpcodesOnly) {
    constexpr uint8_t kSectorOps[] = {0x20, 0xD7, 0xD8, 0x52};
    constexpr uint8_t kChipOps[] = {0xC7, 0x60};
    for (const PartCase& p : kParts) {
        SCOPED_TRACE(p.name);
        SpiBench b(p);
        b.Unprotect(p);
        b.flash.Fill(0x00);
        b.spi.WriteEnable();
        b.spi.Transact(WithAddress(p.sectorErase, 0x2345));
        b.SkipBusy();
        const std::vector<uint8_t>& array = b.flash.Contents();
        EXPECT_EQ(b.Erased(), SpiFlash::kSectorSize);
        EXPECT_TRUE(std::all_of(array.begin() + 0x2000, array.begin() + 0x3000,
                                [](uint8_t v) { return v == 0xFF; }));

        for (uint8_t other : kSectorOps) {
            if (other == p.sectorErase) continue;
            b.spi.WriteEnable();
            b.spi.Transact(WithAddress(other, 0x5000));
        }
        for (uint8_t other : kChipOps) {
            if (other == p.chipErase) continue;
            b.spi.WriteEnable();
            b.spi.Transact({other});
        }
        EXPECT_EQ(b.Erased(), SpiFlash::kSectorSize);
        b.spi.WriteEnable();
        b.spi.Transact({p.chipErase});
        b.SkipBusy();
        EXPECT_EQ(b.Erased(), b.flash.Size());

        const std::vector<std::string> problems = b.Problems();
        EXPECT_EQ(problems.size(), std::size(kSectorOps) - 1 + std::size(kChipOps) - 1);
        for (const std::string& line : problems)
            EXPECT_TRUE(Has(line, "unknown command")) << line;
    }
}

// With BP0-BP2 set (at power-up on the parts that come protected) program, sector erase and chip
// erase are refused; a status write that the part does not take (without write enable, or on a
// part that needs EWSR without it right before) leaves them set, and the part's own way clears
// them. Each refusal is one problem line.
TEST(SpiFlashTest, BlockProtectHoldsUntilTheStatusIsWrittenThePartsWay) {
    for (const PartCase& p : kParts) {
        SCOPED_TRACE(p.name);
        SpiBench b(p);
        EXPECT_EQ(b.spi.Status(), p.protectedAtPowerUp ? op::kBpAll : 0x00);
        if (!p.protectedAtPowerUp) b.spi.WriteStatus(op::kBpAll, p.ewsr);
        ASSERT_EQ(b.spi.Status(), op::kBpAll);
        b.flash.Load(0x3000, Bytes{0x00});

        size_t lines = 0;
        auto refused = [&](const char* what) { EXPECT_EQ(b.Problems().size(), ++lines) << what; };
        b.spi.Program(0x0000, {0x00});
        refused("program");
        b.spi.WriteEnable();
        b.spi.Transact(WithAddress(p.sectorErase, 0x3000));
        refused("sector erase");
        b.spi.WriteEnable();
        b.spi.Transact({p.chipErase});
        refused("chip erase");
        b.spi.WriteDisable();
        EXPECT_EQ(b.flash.Contents()[0x0000], 0xFF);
        EXPECT_EQ(b.flash.Contents()[0x3000], 0x00);

        b.spi.Transact({op::kWriteStatus, 0x00});
        refused("status write alone");
        if (p.ewsr) {
            b.spi.Transact({op::kEwsr});
            b.spi.Status();
            b.spi.Transact({op::kWriteStatus, 0x00});
            refused("status write with a status read after EWSR");
        }
        EXPECT_EQ(b.spi.Status(), op::kBpAll);

        b.spi.WriteStatus(0x00, p.ewsr);
        EXPECT_EQ(b.spi.Status(), 0x00);
        b.spi.Program(0x0000, {0x00});
        EXPECT_EQ(b.flash.Contents()[0x0000], 0x00);
        EXPECT_EQ(b.Problems().size(), lines);
    }
}

// BP0-BP2 = 1, 2, 3, 4 protect the top 1/16, 1/8, 1/4, 1/2 of the array; 5 to 7 all of it.
TEST(SpiFlashTest, BlockProtectLevelsCoverTheTopOfTheArray) {
    constexpr uint32_t kSize = 0x100000;  // W25X80
    struct Case {
        uint8_t bp;
        uint32_t firstProtected;
    };
    const Case cases[] = {{0, kSize},   {1, 0xF0000}, {2, 0xE0000}, {3, 0xC0000},
                          {4, 0x80000}, {5, 0},       {6, 0},       {7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bp);
        SpiBench b(BuiltIn("W25X80"));
        b.spi.WriteStatus(static_cast<uint8_t>(c.bp << 2), false);
        for (uint32_t address : {c.firstProtected - 1, c.firstProtected, kSize - 1}) {
            if (address >= kSize) continue;
            b.spi.Program(address, {0x00});
            EXPECT_EQ(b.flash.Contents()[address], address < c.firstProtected ? 0x00 : 0xFF)
                << std::hex << address;
        }
    }
}

// BUSY is set from the end of each operation's transaction for exactly the part's time (only a
// status write may be instant); WEL stays set until the operation is over, as on the parts, and
// then clears. While busy only 05 is taken: a write enable sent meanwhile is lost.
TEST(SpiFlashTest, BusyForThePartsTimeWithWriteEnableUntilDone) {
    struct Op {
        const char* what;
        std::function<void(SpiBench&, const PartCase&)> send;
        uint64_t SpiFlashTiming::*time;
        uint8_t during;  // the status while busy, besides BUSY
        uint8_t after;
    };
    auto program = [](SpiBench& b, const PartCase&) {
        b.spi.WriteEnable();
        b.spi.Transact(WithAddress(op::kProgram, 0x1000, {0x00}));
    };
    auto sectorErase = [](SpiBench& b, const PartCase& p) {
        b.spi.WriteEnable();
        b.spi.Transact(WithAddress(p.sectorErase, 0x2000));
    };
    auto chipErase = [](SpiBench& b, const PartCase& p) {
        b.spi.WriteEnable();
        b.spi.Transact({p.chipErase});
    };
    auto statusWrite = [](SpiBench& b, const PartCase& p) {
        b.spi.Transact({p.ewsr ? op::kEwsr : op::kWriteEnable});
        b.spi.Transact({op::kWriteStatus, 0x00});
    };
    auto aai = [](SpiBench& b, const PartCase& p) {
        const bool byte = p.program == Kind::AaiByte;
        b.spi.WriteEnable();
        b.spi.Transact(WithAddress(byte ? op::kAaiByte : op::kAaiWord, 0x4000,
                                   byte ? Bytes{0x00} : Bytes{0x00, 0x00}));
    };
    using T = SpiFlashTiming;
    for (const PartCase& p : kParts) {
        SCOPED_TRACE(p.name);
        SpiBench b(p);
        b.Unprotect(p);
        b.FreezeTime();
        const bool isAai = p.program != Kind::Page;
        std::vector<Op> ops = {
            {"program", program, isAai ? &T::byteProgramUs : &T::pageProgramUs, op::kWel, 0},
            {"sector erase", sectorErase, &T::sectorEraseUs, op::kWel, 0},
            {"chip erase", chipErase, &T::chipEraseUs, op::kWel, 0},
            {"status write", statusWrite, &T::statusWriteUs, p.ewsr ? uint8_t{0} : op::kWel, 0},
        };
        if (isAai) {
            ops.push_back(
                {"AAI", aai, &T::byteProgramUs, op::kWel | op::kAai, op::kWel | op::kAai});
        }
        size_t busyOps = 0;
        for (const Op& o : ops) {
            SCOPED_TRACE(o.what);
            const uint64_t time = b.flash.Part().timing.*(o.time);
            if (o.time != &T::statusWriteUs) {
                EXPECT_GT(time, 0u) << "no part programs or erases at once";
            }
            o.send(b, p);
            if (time > 0) {
                ++busyOps;
                EXPECT_EQ(b.spi.Status(), op::kBusy | o.during);
                b.spi.WriteEnable();
                b.board.Clock().AdvanceUs(time - 1);
                EXPECT_EQ(b.spi.Status(), op::kBusy | o.during);
                b.board.Clock().AdvanceUs(1);
            }
            EXPECT_EQ(b.spi.Status(), o.after);
        }
        b.spi.WriteDisable();
        const std::vector<std::string> problems = b.Problems();
        EXPECT_EQ(problems.size(), busyOps);
        for (const std::string& line : problems)
            EXPECT_TRUE(Has(line, "while busy")) << line;
    }
}

// A part carries a command out when chip select goes inactive right after the command's last
// byte: nothing happens while it is still selected, and a command with a byte too few or too
// many is not carried out (one problem line). A select without a byte is no transaction.
TEST(SpiFlashTest, ACommandIsCarriedOutAtDeselectWithExactlyItsBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool carriedOut;
        uint8_t fill;  // the array before
        bool writeEnableFirst;
        std::function<bool(const SpiFlash&)> done;
    };
    auto wel = [](const SpiFlash& f) { return f.WriteEnabled(); };
    auto programmed = [](const SpiFlash& f) { return f.Contents()[0x1000] == 0x5A; };
    auto sectorErased = [](const SpiFlash& f) { return f.Contents()[0x1000] == 0xFF; };
    auto chipErased = [](const SpiFlash& f) { return f.Contents()[0] == 0xFF; };
    auto statusWritten = [](const SpiFlash& f) { return (f.Status() & op::kBpAll) == 0x04; };
    const Case cases[] = {
        {"write enable", {op::kWriteEnable}, true, 0xFF, false, wel},
        {"write enable and a byte more", {op::kWriteEnable, 0x00}, false, 0xFF, false, wel},
        {"page program", WithAddress(op::kProgram, 0x1000, {0x5A}), true, 0xFF, true, programmed},
        {"page program without data", WithAddress(op::kProgram, 0x1000), false, 0xFF, true,
         programmed},
        {"sector erase", WithAddress(0x20, 0x1000), true, 0x00, true, sectorErased},
        {"sector erase with two address bytes",
         {0x20, 0x00, 0x10},
         false,
         0x00,
         true,
         sectorErased},
        {"sector erase and a byte more", WithAddress(0x20, 0x1000, {0x00}), false, 0x00, true,
         sectorErased},
        {"chip erase", {0xC7}, true, 0x00, true, chipErased},
        {"chip erase and a byte more", {0xC7, 0x00}, false, 0x00, true, chipErased},
        {"status write", {op::kWriteStatus, 0x04}, true, 0xFF, true, statusWritten},
        {"status write of two bytes",
         {op::kWriteStatus, 0x04, 0x00},
         false,
         0xFF,
         true,
         statusWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpiBench b(BuiltIn("W25X80"));
        b.flash.Fill(c.fill);
        if (c.writeEnableFirst) b.spi.WriteEnable();
        b.spi.Select();
        for (uint8_t byte : c.bytes)
            b.spi.Transfer(byte);
        EXPECT_FALSE(c.done(b.flash)) << "carried out while still selected";
        b.spi.Deselect();
        EXPECT_EQ(c.done(b.flash), c.carriedOut);
        EXPECT_EQ(b.Problems().size(), c.carriedOut ? 0u : 1u);

        const size_t logged = b.flash.Log().size();
        b.spi.Select();
        b.spi.Deselect();
        EXPECT_EQ(b.flash.Log().size(), logged);
    }
}

}  // namespace
}  // namespace bench
