// The flash list file: what each line of the format gives the entries, which files are refused,
// and the built-in list.
#include "flashtool/flash_list.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string TempPath(const std::string& name) {
    return test::TempPath("flash_list", name);
}

// The entries of `text` as a flash list file as a search sees them: up to the first with ID 0.
// False when the loader refused the file.
bool Load(const std::string& text, std::vector<FlashListEntry>* entries) {
    std::string path = TempPath("list.def");
    std::ofstream(path, std::ios::binary) << text;
    FlashListEntry* list = LoadFlashList(path.c_str());
    std::remove(path.c_str());
    if (!list) return false;
    entries->clear();
    for (const FlashListEntry* e = list; e->id != 0; ++e)
        entries->push_back(*e);
    FreeFlashList(list);
    return true;
}

std::string Describe(const FlashListEntry& e) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "{%06X \"%.20s\" %u KiB, sector %u, erase %02X/%02X, prog %02X, Tbp %u, "
                  "WSE %02X}",
                  e.id, e.model, e.sizeKiB, e.sectorSize, e.cmdSectorErase, e.cmdChipErase,
                  e.cmdProg, e.tbp, e.cmdWriteStatEn);
    return text;
}

std::string Describe(const std::vector<FlashListEntry>& entries) {
    std::string text;
    for (const FlashListEntry& e : entries)
        text += Describe(e) + "\n";
    return text;
}

// What a section with no keys gives.
FlashListEntry Defaults(uint32_t id) {
    FlashListEntry e{};
    e.id = id;
    std::strcpy(e.model, "Unknown model");
    e.cmdSectorErase = 0x20;
    e.cmdChipErase = 0xC7;
    e.cmdProg = 0x02;
    return e;
}

FlashListEntry With(uint32_t id, const std::function<void(FlashListEntry&)>& change) {
    FlashListEntry e = Defaults(id);
    change(e);
    return e;
}

void Model(FlashListEntry& e, const char* model) {
    std::memset(e.model, 0, sizeof e.model);
    std::memcpy(e.model, model, std::min(std::strlen(model), sizeof e.model - 1));
}

struct Case {
    const char* name;
    std::string text;
    std::vector<FlashListEntry> entries;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A comment line whose ';' and padding fill exactly one piece of the file's 511-character reads:
// whatever follows on that line is read as a line of its own.
const std::string kFullPiece = ";" + std::string(510, 'x');

const Case kCases[] = {
    {"the example file",
     "; my flash parts\n"
     "[C22013]\n"
     "FLASH = MX25L4005\n"
     "FLASH_SIZE = 512\n"
     "SECTOR_SIZE = 0x1000\n"
     "[BF258E]\n"
     "FLASH = SST25VF080B\n"
     "FLASH_SIZE = 1024\n"
     "SECTOR_SIZE = 4096\n"
     "CMD_CHIP_ERASE = 0x60\n"
     "CMD_PROG = 0xAD\n"
     "Tbp = 14\n"
     "CMD_WRITE_STAT_EN = 0x50\n",
     {With(0xC22013,
           [](FlashListEntry& e) {
               Model(e, "MX25L4005");
               e.sizeKiB = 512;
               e.sectorSize = 4096;
           }),
      With(0xBF258E,
           [](FlashListEntry& e) {
               Model(e, "SST25VF080B");
               e.sizeKiB = 1024;
               e.sectorSize = 4096;
               e.cmdChipErase = 0x60;
               e.cmdProg = 0xAD;
               e.tbp = 14;
               e.cmdWriteStatEn = 0x50;
           })}},
    {"a section with no keys has the defaults", "[EF3013]\n", {Defaults(0xEF3013)}},
    {"0x before a section name", "[0xC22013]\n", {Defaults(0xC22013)}},
    {"section names end at the first non-hex character",
     "[C22013 MX]\n[ef30zz]\n",
     {Defaults(0xC22013), Defaults(0xEF30)}},
    {"a name that is no hex number gives ID 0 and ends the list there",
     "[W25X40]\nFLASH_SIZE = 512\n[EF3013]\n",
     {}},
    {"a token that does not convert completely gives 0, not the default",
     "[C22013]\nFLASH_SIZE = 512K\nCMD_PROG = 2x\n",
     {With(0xC22013, [](FlashListEntry& e) { e.cmdProg = 0; })}},
    {"numbers: decimal, hex, signs and spaces skipped, the first token",
     "[C22013]\nFLASH_SIZE = 010\nSECTOR_SIZE = +0x1000\nTbp = 14,15\n"
     "CMD_SECTOR_ERASE = \" 0xD8\"\nCMD_CHIP_ERASE = 0x\n",
     {With(0xC22013,
           [](FlashListEntry& e) {
               e.sizeKiB = 10;
               e.sectorSize = 4096;
               e.tbp = 14;
               e.cmdSectorErase = 0xD8;
               e.cmdChipErase = 0;
           })}},
    {"a value beyond 32 bits gives 0",
     "[C22013]\nFLASH_SIZE = 0x100000000\n",
     {Defaults(0xC22013)}},
    {"inline comments",
     "[C22013]\nCMD_PROG = 0xAD ; AAI\nTbp = 14# us\nFLASH = \"A;B\" ; x\n",
     {With(0xC22013,
           [](FlashListEntry& e) {
               e.cmdProg = 0xAD;
               e.tbp = 14;
               Model(e, "A;B");
           })}},
    {"a key without values has its default",
     "[C22013]\nFLASH =\nCMD_CHIP_ERASE = ; none\n",
     {Defaults(0xC22013)}},
    {"a continuation line gives the previous key its values",
     "[C22013]\nCMD_WRITE_STAT_EN =\n0x50\nFLASH = ; on the next line\n  MX25L4005, more\n",
     {With(0xC22013,
           [](FlashListEntry& e) {
               e.cmdWriteStatEn = 0x50;
               Model(e, "MX25L4005");
           })}},
    {"a continuation line only adds values after the first",
     "[C22013]\nFLASH_SIZE = 512\n1024\n\"2048\"\n",
     {With(0xC22013, [](FlashListEntry& e) { e.sizeKiB = 512; })}},
    {"keys in any case",
     "[C22013]\nflash_size = 512\nTBP = 14\nFlash = mx\n",
     {With(0xC22013,
           [](FlashListEntry& e) {
               e.sizeKiB = 512;
               e.tbp = 14;
               Model(e, "mx");
           })}},
    {"a tab before a key makes it another key",
     "[C22013]\n\tCMD_PROG = 0xAD\n",
     {Defaults(0xC22013)}},
    {"spaces before statements are skipped",
     "  [C22013]\n   CMD_PROG = 0xAF\n  ; note\n",
     {With(0xC22013, [](FlashListEntry& e) { e.cmdProg = 0xAF; })}},
    {"the first of two equal keys is found",
     "[C22013]\nFLASH_SIZE = 512\nflash_size = 1024\n",
     {With(0xC22013, [](FlashListEntry& e) { e.sizeKiB = 512; })}},
    {"a key found first without values keeps the default",
     "[C22013]\nCMD_PROG =\nCMD_PROG = 0xAD\n",
     {Defaults(0xC22013)}},
    {"quoted models keep spaces and commas, and at most 19 characters",
     "[C22013]\nFLASH = \"MX 25, L\"\n[C22014]\nFLASH = ABCDEFGHIJKLMNOPQRSTUVWXYZ\n",
     {With(0xC22013, [](FlashListEntry& e) { Model(e, "MX 25, L"); }),
      With(0xC22014, [](FlashListEntry& e) { Model(e, "ABCDEFGHIJKLMNOPQRS"); })}},
    {"several spaces and equal signs after a key",
     "[C22013]\nFLASH_SIZE  == 64\n",
     {With(0xC22013, [](FlashListEntry& e) { e.sizeKiB = 64; })}},
    {"carriage returns before line feeds",
     "[C22013]\r\nFLASH_SIZE = 64\r\n",
     {With(0xC22013, [](FlashListEntry& e) { e.sizeKiB = 64; })}},
    {"a line longer than one read goes on as a line of its own",
     "[C22013]\n" + kFullPiece + "FLASH_SIZE = 64\n" + kFullPiece + "xTbp = 9\n",
     {With(0xC22013, [](FlashListEntry& e) { e.sizeKiB = 64; })}},
    {"a section of the same name twice gives two entries",
     "[C22013]\nTbp = 1\n[c22013]\n",
     {With(0xC22013, [](FlashListEntry& e) { e.tbp = 1; }), Defaults(0xC22013)}},
};

class FlashListFile : public ::testing::TestWithParam<Case> {};

TEST_P(FlashListFile, GivesTheEntries) {
    std::vector<FlashListEntry> entries;
    ASSERT_TRUE(Load(GetParam().text, &entries));
    EXPECT_EQ(Describe(entries), Describe(GetParam().entries));
}

INSTANTIATE_TEST_SUITE_P(Format, FlashListFile, ::testing::ValuesIn(kCases));

TEST(FlashListFile, InvalidAndEmptyFilesAreRefused) {
    struct Refused {
        const char* name;
        std::string text;
    };
    const Refused refused[] = {
        {"a key before the first section", "FLASH_SIZE = 512\n[C22013]\n"},
        {"a continuation line before the first key", "[C22013]\nMX25L4005\n"},
        {"a quoted line before the first key", "[C22013]\n\"FLASH = x\"\n"},
        {"a line before any section", "hello\n[C22013]\n"},
        {"no section", "; only a comment\n\n# and another\n"},
        {"an empty file", ""},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        std::vector<FlashListEntry> entries;
        EXPECT_FALSE(Load(r.text, &entries)) << Describe(entries);
    }
    EXPECT_EQ(LoadFlashList(TempPath("missing.def").c_str()), nullptr);
}

}  // namespace
