// The 16 KiB read window that shows a bank of the embedded flash array in the EC's own address
// space, read through the index window as a flash tool reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/bench/ebd_flash_host.h"

namespace bench {
namespace {

using testing::EbdFamily;
using testing::EbdHost;
using testing::Pattern;

using Lines = std::vector<std::string>;

constexpr uint8_t kMemory = 0x5A;  // what the chip's memory under a window holds

// An array whose every byte tells its address apart, and memory under both window places.
void Fill(EbdHost& host) {
    std::span<uint8_t> cells = host.flash->Array().Cells();
    for (uint32_t a = 0; a < cells.size(); ++a)
        cells[a] = static_cast<uint8_t>(a * 7 + (a >> 8) + (a >> 14));
    for (uint32_t a = 0; a < 0x4000; ++a) {
        host.ec->Poke(static_cast<uint16_t>(a), kMemory);
        host.ec->Poke(static_cast<uint16_t>(0x8000 + a), kMemory);
    }
}

uint8_t Cell(EbdHost& host, uint32_t addr) {
    return host.flash->Array().At(addr);
}

std::vector<uint8_t> ReadEc(EbdHost& host, uint16_t addr, uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i)
        bytes.push_back(host.Read(static_cast<uint16_t>(addr + i)));
    return bytes;
}

std::vector<uint8_t> Cells(EbdHost& host, uint32_t addr, uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i)
        bytes.push_back(Cell(host, addr + i));
    return bytes;
}

class HighWindowTest : public ::testing::TestWithParam<EbdFamily> {};

// 4F8x, 4F9x, 6E0x: while 0x100A holds 0x80, EC 0x8000-0xBFFF read the bank in 0x100B; a read
// across two banks takes the end of one and the start of the next; closed, it is memory again.
TEST_P(HighWindowTest, EcAddresses8000ToBFFFReadTheBankIn100B) {
    EbdHost host(GetParam());
    Fill(host);
    EXPECT_EQ(host.Read(0x8000), kMemory);

    host.Write(0x100A, 0x80);
    host.Write(0x100B, 0);
    EXPECT_EQ(ReadEc(host, 0xBF80, 0x80), Cells(host, 0x3F80, 0x80));
    host.Write(0x100B, 1);
    EXPECT_EQ(ReadEc(host, 0x8000, 0x80), Cells(host, 0x4000, 0x80));
    host.Write(0x100B, 7);
    EXPECT_EQ(host.Read(0xBFFF), Cell(host, 0x1FFFF));
    EXPECT_EQ(host.Read(0x7FFF), 0x00);  // below the window: memory
    EXPECT_EQ(host.Read(0xC000), 0x00);  // above it too

    host.Write(0x8000, 0x00);  // the window only reads: the memory under it takes the byte
    EXPECT_EQ(host.Read(0x8000), Cell(host, 0x1C000));
    host.Write(0x100A, 0x81);  // only 0x80 opens the window
    EXPECT_EQ(host.Read(0x8000), 0x00);
    host.Write(0x100A, 0x00);
    EXPECT_EQ(host.Read(0x8001), kMemory);

    EXPECT_EQ(host.flash->Counters().windowReads, 0x80u + 0x80 + 2);
    EXPECT_EQ(host.flash->Counters().arrayReads, 0u);
    EXPECT_EQ(host.Problems(), Lines{});
}

// A bank past the array reads erased bytes, and that is a problem, once for the bank.
TEST_P(HighWindowTest, ABankPastTheArrayIsAProblem) {
    EbdHost host(GetParam());
    host.Write(0x100A, 0x80);
    host.Write(0x100B, 8);
    EXPECT_EQ(ReadEc(host, 0x8000, 3), std::vector<uint8_t>(3, 0xFF));
    char line[80];
    std::snprintf(line, sizeof line,
                  "EC %04X: embedded flash: window bank 08 is past the 128 KiB array",
                  GetParam().chipId);
    EXPECT_EQ(host.Problems(), Lines{line});
}

INSTANTIATE_TEST_SUITE_P(Families, HighWindowTest,
                         ::testing::Values(testing::k4F85, testing::k4F90, testing::k6E01),
                         testing::EbdFamilyName);

// The 4F70 family from revision 0xC0: while 0xFEA0 has bit 7 set and 0xFEA6 bit 4 clear, EC
// 0x0000-0x3FFF read bank (0xFEA0 - 0x80). Below 0xC0 there is no window: the same writes leave
// those addresses the chip's memory.
TEST(EbdWindowTest, The4F70FamilyWindowComesWithRevisionC0) {
    struct Case {
        uint16_t chipId;
        uint8_t revision;
        bool window;
    };
    const Case cases[] = {
        {0x4F70, 0xA1, false}, {0x4F70, 0xB0, false}, {0x4F70, 0xBF, false}, {0x4F70, 0xC0, true},
        {0x4F70, 0xD1, true},  {0x4F71, 0xC0, true},  {0x4F71, 0xA0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.chipId << " rev " << int{c.revision});
        EbdFamily family = testing::k4F70;
        family.chipId = c.chipId;
        EbdHost host(family, c.revision);
        Fill(host);
        const std::vector<uint8_t> memory(0x10, kMemory);
        host.Write(0xFEA0, 0x80);
        EXPECT_EQ(ReadEc(host, 0x0000, 0x10), c.window ? Cells(host, 0x0000, 0x10) : memory);
        host.Write(0xFEA0, 0x83);
        EXPECT_EQ(ReadEc(host, 0x3FF0, 0x10), c.window ? Cells(host, 0xFFF0, 0x10) : memory);
        host.Write(0xFEA6, 0x10);  // bit 4 closes the window
        EXPECT_EQ(ReadEc(host, 0x3FF0, 0x10), memory);
        host.Write(0xFEA6, 0xEF);
        EXPECT_EQ(ReadEc(host, 0x3FF0, 0x10), c.window ? Cells(host, 0xFFF0, 0x10) : memory);
        host.Write(0xFEA0, 0x03);  // bit 7 clear: closed
        EXPECT_EQ(ReadEc(host, 0x0000, 0x10), memory);
        EXPECT_EQ(host.ec->Peek(0xFEA0), 0x03);  // the bank register is the chip's own
        EXPECT_EQ(host.flash->Counters().windowReads, c.window ? 0x30u : 0u);
        EXPECT_EQ(host.Problems(), Lines{});
    }
}

// Families without a window read their memory whatever the window registers of others hold.
TEST(EbdWindowTest, FamiliesWithoutAWindowReadTheirMemory) {
    for (const EbdFamily& family : {testing::k7B52, testing::kC51}) {
        SCOPED_TRACE(::testing::Message() << std::hex << family.chipId);
        EbdHost host(family);
        Fill(host);
        host.Write(0x100A, 0x80);
        host.Write(0xFEA6, 0x00);
        EXPECT_EQ(host.Read(0x8000), kMemory);
        EXPECT_EQ(host.Read(0x0000), kMemory);
        EXPECT_FALSE(host.flash->Window().Present());
    }
}

// The window shows what the cells hold, also during an erase; a read while the controller is busy
// is a problem (once for the operation), and what was programmed shows once it is ready.
TEST(EbdWindowTest, TheWindowShowsTheArrayAsProgrammed) {
    EbdHost host(testing::k4F85);
    host.Prepare();
    const std::vector<uint8_t> bytes = Pattern(128);
    host.ProgramPage(0x14000, bytes);
    host.Write(0x100A, 0x80);
    host.Write(0x100B, 5);
    EXPECT_EQ(ReadEc(host, 0x8000, 128), bytes);

    host.SetEraseTiming(false);
    host.SetAddress(0x14000);
    host.Command(0x20);
    EXPECT_EQ(ReadEc(host, 0x8000, 2), std::vector<uint8_t>(2, 0xFF));
    host.WaitReady();
    EXPECT_EQ(host.Problems(),
              Lines{"EC 4F85: embedded flash: window read at 8000 while busy erasing page 014000"});
}

}  // namespace
}  // namespace bench
