// zelflash on the embedded flash of a 4F85 and the SPI flash of a 5D10 with regions that begin or
// end inside a sector, protected sectors beside and between them, and several regions sharing
// a sector: the flash ends up holding each region's file and every other byte as it was, and
// the flash models saw no erase or program of a protected byte and no byte programmed twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/models/ebd_flash_controller.h"
#include "bench/models/spi_flash.h"
#include "bench/models/spi_host.h"
#include "tests/flashtool/flash_bench.h"
#include "tests/flashtool/program_files.h"

namespace {

using test::Has;
using test::RunOn;
using test::WriteFile;

struct Write {
    uint32_t start, end;
    uint32_t length;  // of its file
};

struct Block {
    uint32_t start, end;
};

struct Layout {
    std::string name;
    std::vector<Write> writes;
    std::vector<Block> protect;
};

// Layouts in sectors of `s` bytes.
std::vector<Layout> Layouts(uint32_t s) {
    return {
        {"starts inside a sector", {{0x10, 3 * s - 1, 3 * s - 0x10}}, {}},
        {"ends inside a sector", {{0, 2 * s + 0x2F, 2 * s + 0x30}}, {}},
        {"inside one sector", {{s + 0x20, s + 0x4F, 0x30}}, {}},
        {"a file shorter than its region", {{s, 4 * s - 1, s + 0x33}}, {}},
        {"starts and ends inside, a protected sector between",
         {{0x10, 4 * s - 0x11, 4 * s - 0x20}},
         {{2 * s, 3 * s - 1}}},
        {"the protected sector the region starts beside",
         {{0x10, 3 * s - 1, 3 * s - 0x10}},
         {{s, 2 * s - 1}}},
        {"ends in a protected sector, the next region starts in the sector after",
         {{0x20, 2 * s - 1, 2 * s - 0x20}, {2 * s + 0x08, 3 * s + 0x3F, s + 0x38}},
         {{s, 2 * s - 1}}},
        {"four regions, three of them in one sector, the later ones first",
         {{2 * s + 0x10, 2 * s + 0x1F, 0x10},
          {2 * s + 0x40, 3 * s + 0x0F, s - 0x30},
          {0x08, 2 * s + 0x0F, 2 * s + 0x08},
          {5 * s + 0x40, 5 * s + 0x5F, 0x20}},
         {}},
        {"two regions that meet inside a sector",
         {{0, s + 0x2F, s + 0x30}, {s + 0x30, 2 * s - 1, s - 0x30}},
         {}},
    };
}

// The layouts users met: a region from 0x10 with the sector after its first protected.
std::vector<Layout> ReportedLayouts(uint32_t s) {
    if (s == 128) return {{"/w0 u.bin 10 2ff /p0 80 ff", {{0x10, 0x2FF, 0x2F0}}, {{0x80, 0xFF}}}};
    return {{"/w0 img 10 2fff /p0 1000 1fff", {{0x10, 0x2FFF, 0x2FF0}}, {{0x1000, 0x1FFF}}}};
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

// How often the flash model erased and programmed each byte.
struct Touches {
    std::vector<int> erased;
    std::vector<int> programmed;
    explicit Touches(uint32_t size) : erased(size), programmed(size) {}
    void Erase(uint32_t first, uint32_t len) { Add(erased, first, len); }
    void Program(uint32_t first, uint32_t len) { Add(programmed, first, len); }

  private:
    static void Add(std::vector<int>& counts, uint32_t first, uint32_t len) {
        for (uint32_t a = first; a < first + len && a < counts.size(); ++a)
            ++counts[a];
    }
};

// From the controller's log: "page erase 000100", "chip erase", "byte program 000100-00017F",
// "page program 0001F0-0001FF".
Touches EbdTouches(bench::Board& board, uint32_t size) {
    Touches t(size);
    const auto* flash = board.Ec().FindRegisters<bench::EbdFlashController>();
    for (const std::string& line : flash->Log()) {
        unsigned a = 0, b = 0;
        if (std::sscanf(line.c_str(), "page erase %x", &a) == 1) t.Erase(a, 128);
        if (line == "chip erase") t.Erase(0, size);
        if (std::sscanf(line.c_str(), "%*s program %x-%x", &a, &b) == 2) t.Program(a, b - a + 1);
    }
    return t;
}

// From the part's transactions, whether it carried them out or not.
Touches SpiTouches(bench::Board& board, uint32_t size) {
    Touches t(size);
    const bench::SpiFlash& flash = *board.Ec().FindRegisters<bench::SpiHost>()->Flash();
    for (const bench::SpiTransaction& x : flash.Log()) {
        if (x.opcode == flash.Part().chipErase) t.Erase(0, size);
        if (!x.address) continue;
        if (x.opcode == flash.Part().sectorErase) t.Erase(*x.address & ~0xFFFu, 0x1000);
        if (x.opcode == bench::SpiFlash::kOpProgram) t.Program(*x.address, x.bytesIn);
    }
    return t;
}

Touches TouchesOf(bench::Board& board, const test::FlashTarget& t) {
    return t.sector == 128 ? EbdTouches(board, t.size) : SpiTouches(board, t.size);
}

const test::FlashTarget& Target(const std::string& name) {
    static const std::vector<test::FlashTarget> targets = [] {
        std::vector<test::FlashTarget> all = test::EmbeddedTargets();
        for (const test::FlashTarget& t : test::SpiTargets())
            all.push_back(t);
        return all;
    }();
    for (const test::FlashTarget& t : targets) {
        if (t.name == name) return t;
    }
    ADD_FAILURE() << "no target " << name;
    return targets.front();
}

bool IsProtected(const Layout& l, uint32_t a) {
    for (const Block& b : l.protect) {
        if (b.start <= a && a <= b.end) return true;
    }
    return false;
}

class Regions : public ::testing::TestWithParam<std::string> {};

TEST_P(Regions, EachRegionTakesItsFileAndEveryOtherByteKeepsItsOwn) {
    const test::FlashTarget& t = Target(GetParam());
    std::vector<Layout> layouts = Layouts(t.sector);
    for (const Layout& l : ReportedLayouts(t.sector))
        layouts.push_back(l);
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        bench::Board board;
        t.make(board);
        const std::vector<uint8_t> old = test::Image(t.size, 0x5C);
        t.load(board, old);
        std::vector<uint8_t> expected = old;
        std::vector<bool> inRegion(t.size);
        std::vector<std::string> words, files;
        for (size_t i = 0; i < l.writes.size(); ++i) {
            const Write& w = l.writes[i];
            const std::vector<uint8_t> image =
                test::Image(w.length, static_cast<uint8_t>(0x11 * i + 3));
            files.push_back(WriteFile("region" + std::to_string(i) + ".bin", image));
            words.insert(words.end(),
                         {"/w" + std::to_string(i), files.back(), Hex(w.start), Hex(w.end)});
            for (uint32_t k = 0; k < w.length; ++k) {
                if (IsProtected(l, w.start + k)) continue;
                expected[w.start + k] = image[k];
                inRegion[w.start + k] = true;
            }
        }
        for (size_t j = 0; j < l.protect.size(); ++j)
            words.insert(words.end(), {"/p" + std::to_string(j), Hex(l.protect[j].start),
                                       Hex(l.protect[j].end)});
        words.push_back("/v");

        bench::RunResult r = RunOn(board, t, words);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(board.Problems(), std::vector<std::string>{});
        const std::vector<uint8_t> held = t.contents(board);
        size_t wrong = 0;
        for (uint32_t a = 0; a < t.size; ++a) {
            if (held[a] == expected[a]) continue;
            if (wrong++ < 4)
                ADD_FAILURE() << std::hex << "flash " << a << " holds " << +held[a] << ", not "
                              << +expected[a];
        }
        EXPECT_EQ(wrong, 0u);
        const Touches touches = TouchesOf(board, t);
        for (uint32_t a = 0; a < t.size; ++a) {
            if (IsProtected(l, a)) {
                ASSERT_EQ(touches.erased[a] + touches.programmed[a], 0)
                    << std::hex << "protected " << a;
            }
            ASSERT_LE(touches.erased[a], 1) << std::hex << a;
            ASSERT_LE(touches.programmed[a], 1) << std::hex << a;
            if (inRegion[a]) {
                ASSERT_EQ(touches.programmed[a], 1) << std::hex << a;
            }
        }
        for (const std::string& f : files)
            std::remove(f.c_str());
    }
}

// A layout the flash cannot hold is refused before anything is erased or programmed.
TEST_P(Regions, ALayoutTheFlashCannotHoldIsRefused) {
    const test::FlashTarget& t = Target(GetParam());
    const uint32_t s = t.sector;
    const std::string a = WriteFile("refused_a.bin", test::Image(3 * s, 1));
    const std::string b = WriteFile("refused_b.bin", test::Image(s, 2));
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        // Its sector's erase would take the protected block with it.
        {{"/w0", a, "0", Hex(3 * s - 1), "/p0", Hex(s + 0x20), Hex(s + 0x3F)},
         "Protected block 0x" + Hex(s + 0x20) + "~0x" + Hex(s + 0x3F) +
             " does not cover whole sectors of 0x" + Hex(s) + " bytes.\n"},
        // Two files for the same bytes.
        {{"/w0", a, "0", Hex(3 * s - 1), "/w1", b, Hex(2 * s + 0x10), Hex(3 * s + 0x0F)},
         "Write regions 0x0~0x" + Hex(3 * s - 1) + " and 0x" + Hex(2 * s + 0x10) + "~0x" +
             Hex(3 * s + 0x0F) + " take the same bytes.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bench::Board board;
        t.make(board);
        const std::vector<uint8_t> old = test::Image(t.size, 0x5C);
        t.load(board, old);
        bench::RunResult r = RunOn(board, t, c.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.output, c.message)) << r.output;
        EXPECT_TRUE(t.contents(board) == old);
        const Touches touches = TouchesOf(board, t);
        auto none = [](const std::vector<int>& counts) {
            return std::all_of(counts.begin(), counts.end(), [](int n) { return n == 0; });
        };
        EXPECT_TRUE(none(touches.erased));
        EXPECT_TRUE(none(touches.programmed));
    }
    std::remove(a.c_str());
    std::remove(b.c_str());
}

INSTANTIATE_TEST_SUITE_P(Zelflash, Regions, ::testing::Values("4f85", "W25X80"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
