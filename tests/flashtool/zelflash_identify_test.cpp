// zelflash /id on every kind of bench board: the block it prints, and that it touched nothing:
// every register written is one the open or the SPI ID commands write, no SPI command but an ID
// command went to the flash, the flashes hold what they held, and every EC is left safe.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/harness/board_catalog.h"
#include "bench/harness/program_run.h"
#include "bench/models/ec_programs.h"
#include "bench/models/ec_smbus.h"
#include "flashtool/board_identity.h"
#include "flashtool/flash_list.h"
#include "flashtool/zelflash_main.h"
#include "tests/ecaccess/window_trace.h"
#include "tests/flashtool/bench_run.h"
#include "tests/flashtool/program_files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBanner = "UEFI/DOS/WinConsole Flash Tool for Qor EC. v.2.14.11214.0\n";

// The block /id prints for a board.
struct Block {
    std::string chip, rev, family, engine, choice, part, id, size, sector, reserved;

    std::string Text() const {
        return "chip_id: " + chip + "\nchip_rev: " + rev + "\nfamily: " + family +
               "\nengine: " + engine + "\nengine_choice: " + choice + "\nflash_part: " + part +
               "\nflash_id: " + id + "\nflash_size: " + size + "\nsector_size: " + sector +
               "\nprotect_unit: " + sector + "\nreserved: " + reserved + "\n";
    }
};

// Registers of the first EC a run may write: the window check's writes to the read-only 0xFF00
// or 0xFF19, the open-time fix at 0x1027, and the SPI host's control and data-out registers (at
// 0xFEAD and 0xFEAC, or 0x101F and 0x101E on 4F8x and 4F9x). With a reset mode its registers
// (0xFF01 asks the firmware, 0xFF14 holds and releases the 8051). With /ecsmb the first EC's SMBus
// host controllers (SMB at 0xFF90 and 0xFFD0, FSMB at 0x1600 with its pin set-up below 0x100),
// which the tunnel puts back at the close.
enum class Route { Window, ResetMode, Tunnel };

bool MayWrite(uint16_t reg, Route route) {
    static const std::set<uint16_t> kOpenAndSpi{0xFF00, 0xFF19, 0x1027, 0xFEAC,
                                                0xFEAD, 0x101E, 0x101F};
    if (kOpenAndSpi.count(reg)) return true;
    if (route == Route::ResetMode) return reg == 0xFF01 || reg == 0xFF14;
    if (route != Route::Tunnel) return false;
    return reg >= 0xFF90 || (reg >= 0x1600 && reg < 0x1800) || reg < 0x100;
}

// A second EC's: its embedded flash's address, command and control registers, through which the
// open reads its trim data from the information area, or its SPI host's (0xFEAC and 0xFEAD). That
// nothing was erased or programmed the flashes tell.
bool SecondMayWrite(uint16_t reg) {
    return reg >= 0xFEA8 && reg <= 0xFEAD;
}

// What the host wrote to each EC's registers: the first EC through its window, a second EC
// through its SMBus device (the address set by command 0x00, the bytes by commands 0x01 to 0x03).
struct Writes {
    std::set<uint16_t> first;
    std::set<uint16_t> second;
    std::set<uint8_t> spiOpcodes;  // the first byte sent after each chip select
};

class WriteRecorder {
  public:
    explicit WriteRecorder(bench::Board& board) : board_(board) {
        board.Bus().SetTrace([this](const bench::PortEvent& e) { OnPort(e); });
        if (bench::EcSmbus* smbus = FirstSmbus())
            smbus->SetTrace([this](const bench::SmbusEvent& e) { OnSmbus(e); });
    }
    ~WriteRecorder() {
        board_.Bus().SetTrace({});
        if (bench::EcSmbus* smbus = FirstSmbus()) smbus->SetTrace({});
    }
    const Writes& Seen() const { return writes_; }

  private:
    static constexpr uint16_t kBase = 0xFF2C;

    bench::EcSmbus* FirstSmbus() const {
        return board_.EcCount() > 0 ? bench::EcSmbusOf(board_.Ec(0)) : nullptr;
    }

    void OnPort(const bench::PortEvent& e) {
        if (!e.write) return;
        const int offset = e.port - kBase;
        if (offset == 1) high_ = static_cast<uint8_t>(e.value);
        if (offset == 2) low_ = static_cast<uint8_t>(e.value);
        if (offset == 3)
            OnRegister(writes_.first, static_cast<uint16_t>(high_ << 8 | low_), e.value);
    }
    void OnSmbus(const bench::SmbusEvent& e) {
        if (e.command == 0x00 && e.data.size() == 2)
            adr_ = static_cast<uint16_t>(e.data[0] << 8 | e.data[1]);
        if (e.command < 0x01 || e.command > 0x03) return;
        for (size_t i = 0; i < e.data.size(); ++i)
            OnRegister(writes_.second, static_cast<uint16_t>(adr_ + i), e.data[i]);
    }
    // A write to an SPI host's control register with the chip select set opens a transaction;
    // the next byte to its data-out register is the command.
    void OnRegister(std::set<uint16_t>& into, uint16_t reg, uint32_t value) {
        into.insert(reg);
        const bool ctrl = reg == 0xFEAD || reg == 0x101F;
        const bool out = reg == 0xFEAC || reg == 0x101E;
        if (ctrl) selected_ = (value & 0x10) != 0 ? 1 : 0;
        if (out && selected_ == 1) {
            writes_.spiOpcodes.insert(static_cast<uint8_t>(value));
            selected_ = 2;
        }
    }

    bench::Board& board_;
    uint8_t high_ = 0;
    uint8_t low_ = 0;
    uint16_t adr_ = 0;
    int selected_ = 0;  // 0: no transaction, 1: chip select just set, 2: command sent
    Writes writes_;
};

// Every file of the state folder, by name: the flashes the board keeps.
std::map<std::string, std::string> Flashes(bench::Board& board) {
    EXPECT_TRUE(board.SaveState()) << board.SaveError();
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(board.StateFolder())) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
}

struct IdCase {
    std::string board;  // as ECBENCH names it
    std::vector<std::string> words;
    Block block;          // for a run that succeeds
    const char* failure;  // else the line that says why
};

const Block k4F85{"4F85",     "A1",   "4F8x",    "embedded", "automatic",
                  "embedded", "none", "0x20000", "0x80",     "none"};
const Block kW25X80{"5D10",   "A2",     "5D10",     "spi",    "automatic",
                    "W25X80", "EF3014", "0x100000", "0x1000", "none"};
const Block k4F85Bootstrap{"4F85",     "A1",   "4F8x",    "bootstrap", "automatic",
                           "embedded", "none", "0x20000", "0x80",      "0x0~0xFFF"};

const IdCase kCases[] = {
    {"4f85", {}, k4F85, nullptr},
    {"4f85+vuxspi", {}, k4F85, nullptr},
    {"4f85+bmc@c8", {}, k4F85, nullptr},
    {"4f85+smbd", {}, k4F85, nullptr},
    {"4f90",
     {},
     {"4F90", "A0", "4F9x", "embedded", "automatic", "embedded", "none", "0x20000", "0x80", "none"},
     nullptr},
    {"6e01",
     {},
     {"6E01", "B0", "6E0x", "embedded", "automatic", "embedded", "none", "0x20000", "0x80", "none"},
     nullptr},
    {"4f85+trim", {}, k4F85, nullptr},
    {"4f85+bsc", {}, k4F85, nullptr},
    {"4f85+bsc",
     {"/bsc"},
     {"4F85", "A1", "4F8x", "bootstrap", "forced", "embedded", "none", "0x20000", "0x80",
      "0x0~0xFFF"},
     nullptr},
    {"4f85+deadfw", {}, k4F85, nullptr},
    {"4f70",
     {},
     {"4F70", "A1", "4F70", "embedded", "automatic", "embedded", "none", "0x20000", "0x80", "none"},
     nullptr},
    {"7b52",
     {},
     {"7B52", "10", "7B5x", "mask-rom", "automatic", "embedded", "none", "0x8000", "0x80", "none"},
     nullptr},
    {"7b52",
     {"/ebd"},
     {"7B52", "10", "7B5x", "embedded", "forced", "embedded", "none", "0x8000", "0x80", "none"},
     nullptr},
    {"5d10", {}, kW25X80, nullptr},
    {"5d10", {"/r1"}, kW25X80, nullptr},
    {"4f85+a25l010",
     {"/ext"},
     {"4F85", "A1", "4F8x", "spi", "forced", "A25L010", "003730", "0x20000", "0x1000", "none"},
     nullptr},
    {"5d21+nosmbfw",
     {},
     {"5D21", "A0", "5D2x", "spi", "automatic", "W25X80", "EF3014", "0x100000", "0x1000", "none"},
     nullptr},
    {"5d10+ec2=4f85+bsc@0:c0", {"/ecsmb", "0", "c0"}, k4F85Bootstrap, nullptr},
    {"4f85+ec2=5d10@1:c8", {"/ecsmb", "1", "c8"}, kW25X80, nullptr},
    // Found at its power-up address, the second EC is not moved to the one asked for.
    {"4f85+ec2=5d10@1", {"/ecsmb", "1", "c8"}, kW25X80, nullptr},
    {"5d10+noflash",
     {},
     {},
     "Chip 5D10: no flash list entry has the SPI flash's ID (0x000000 by "
     "9Fh, 0x0000 by ABh, 0x0000 by 90h).\n"},
    {"5d10",
     {"/ebd"},
     {},
     "Chip 5D10: the embedded engine sees a flash of 0x0 bytes in sectors "
     "of 0x0 bytes.\n"},
    {"4f85+deadfw", {"/r1"}, {}, "Wait reg/SRAM ([FF01] & FF) == 82 timeout!\n"},
    {"plain@ff2c", {}, {}, "Bad index I/O base for EC.\n"},
    {"qun128", {}, {}, "Bad index I/O base for EC.\n"},
    {"ft2232h", {}, {}, "Bad index I/O base for EC.\n"},
    {"5d10", {"/ecsmb", "0", "c0"}, {}, "Failed to init EC2 using addr 0xC0\n"},
};

// The table, and a 5D10 with each built-in SPI part behind its SPI host.
std::vector<IdCase> AllCases() {
    std::vector<IdCase> cases(std::begin(kCases), std::end(kCases));
    for (size_t i = 0; i < kBuiltInFlashParts; ++i) {
        const FlashListEntry& e = kBuiltInFlashList[i];
        char id[8], size[16], sector[16];
        std::snprintf(id, sizeof id, "%06X", e.id);
        std::snprintf(size, sizeof size, "0x%X", e.sizeKiB * 1024);
        std::snprintf(sector, sizeof sector, "0x%X", e.sectorSize);
        cases.push_back(
            {std::string("5d10+") + e.model,
             {},
             {"5D10", "A2", "5D10", "spi", "automatic", e.model, id, size, sector, "none"},
             nullptr});
    }
    return cases;
}

TEST(ZelflashIdentify, PrintsTheBoardAndTouchesNothingOnEveryBoardKind) {
    const fs::path state = test::TempFolder("zelflash_id");
    ASSERT_FALSE(state.empty());
    for (const IdCase& c : AllCases()) {
        std::string words;
        for (const std::string& w : c.words)
            words += " " + w;
        SCOPED_TRACE(c.board + words);
        fs::remove_all(state);
        fs::create_directory(state);
        bench::Board board;
        board.SetStateFolder(state.string());
        std::string error;
        ASSERT_TRUE(bench::AddBoardPart(board, c.board, error)) << error;
        const auto before = Flashes(board);
        std::vector<std::string> args{"zelflash", "/idx", "ff2c", "/id"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        bench::RunResult r;
        Writes seen;
        {
            WriteRecorder recorder(board);
            r = bench::RunProgram(board, ZelflashMain, args);
            seen = recorder.Seen();
        }
        board.RunOn();
        if (c.failure) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(test::Has(r.output, c.failure)) << r.output;
            EXPECT_FALSE(test::Has(r.output, "chip_id: ")) << r.output;
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.output, kBanner + c.block.Text());
        }
        const std::string first = c.words.empty() ? "" : c.words[0];
        const Route route = first == "/ecsmb" ? Route::Tunnel
                            : first == "/r1"  ? Route::ResetMode
                                              : Route::Window;
        for (uint16_t reg : seen.first)
            EXPECT_TRUE(MayWrite(reg, route)) << std::hex << "first EC register " << reg;
        for (uint16_t reg : seen.second)
            EXPECT_TRUE(SecondMayWrite(reg)) << std::hex << "second EC register " << reg;
        for (uint8_t op : seen.spiOpcodes)
            EXPECT_TRUE(op == 0x9F || op == 0xAB || op == 0x90)
                << std::hex << "SPI command " << +op;
        EXPECT_EQ(Flashes(board), before);
        for (size_t i = 0; i < board.EcCount(); ++i)
            EXPECT_EQ(bench::UnsafeState(board.Ec(i)), std::vector<std::string>{}) << "EC " << i;
        EXPECT_EQ(board.Problems(), std::vector<std::string>{});
    }
    fs::remove_all(state);
}

// The record a result line is made from holds the block's fields, and what a failed run saw.
TEST(ZelflashIdentify, BoardIdentityHoldsWhatTheRunSaw) {
    {
        bench::Board board;
        std::string error;
        ASSERT_TRUE(bench::AddBoardPart(board, "5d10+sst25vf080b", error)) << error;
        bench::RunProgram(board, ZelflashMain, {"zelflash", "/idx", "ff2c", "/id"});
        const BoardIdentity& b = boardIdentity;
        EXPECT_TRUE(b.chipKnown && b.engineKnown && b.flashKnown);
        EXPECT_EQ(b.chipId, 0x5D10);
        EXPECT_STREQ(b.family, "5D10");
        EXPECT_STREQ(b.engine, "spi");
        EXPECT_STREQ(b.part, "SST25VF080B");
        EXPECT_TRUE(b.partIdKnown);
        EXPECT_EQ(b.partId, 0xBF258Eu);
        EXPECT_EQ(b.flashSize, 0x100000u);
        EXPECT_EQ(b.sectorSize, 0x1000u);
    }
    {
        bench::Board board;
        std::string error;
        ASSERT_TRUE(bench::AddBoardPart(board, "5d10+noflash", error)) << error;
        bench::RunProgram(board, ZelflashMain, {"zelflash", "/idx", "ff2c", "/id"});
        EXPECT_TRUE(boardIdentity.chipKnown);
        EXPECT_EQ(boardIdentity.chipId, 0x5D10);
        EXPECT_FALSE(boardIdentity.flashKnown);
    }
    // A flash job fills it too, and the next run starts from nothing.
    {
        bench::Board board;
        std::string error;
        ASSERT_TRUE(bench::AddBoardPart(board, "4f85+bsc", error)) << error;
        const std::string dump = test::TempPath("id_dump.bin");
        bench::RunProgram(board, ZelflashMain, {"zelflash", "/idx", "ff2c", "/bsc", "/d", dump});
        EXPECT_STREQ(boardIdentity.engine, "bootstrap");
        EXPECT_TRUE(boardIdentity.reserved);
        EXPECT_EQ(boardIdentity.reservedEnd, 0xFFFu);
        EXPECT_EQ(boardIdentity.flashSize, 0x20000u);
        std::remove(dump.c_str());
        bench::RunProgram(board, ZelflashMain, {"zelflash", "/idx", "ff2c", "/idd"});
        EXPECT_FALSE(boardIdentity.chipKnown);
    }
}

// /id is a job of its own: options of a flash job are refused before anything is opened, and
// the connection options are checked as for any job.
TEST(ZelflashIdentify, RefusesWhatItWouldNotDo) {
    const struct {
        std::vector<std::string> words;
        const char* line;
    } cases[] = {
        {{"/idx", "ff2c", "/id", "/e"}, "/id cannot go with /e.\n"},
        {{"/id", "/idx", "ff2c", "/w", "a.bin"}, "/id cannot go with /w.\n"},
        {{"/idx", "ff2c", "/id", "/d0", "a.bin", "0", "ff"}, "/id cannot go with /d0.\n"},
        {{"/idx", "ff2c", "/id", "/p0", "0", "fff"}, "/id cannot go with /p0.\n"},
        {{"/idx", "ff2c", "/id", "/loop"}, "/id cannot go with /loop.\n"},
        {{"/idx", "ff2c", "/id", "/fix"}, "/id cannot go with /fix.\n"},
        {{"/id"}, "Bus connection not specified.\n"},
        {{"/id", "/idx", "ff2c", "/fake", "4f85"},
         "Too many bus connection types are specified.\n"},
        {{"/id", "/idx", "ff2c", "x"}, "Unexpected argument x.\n"},
        {{"/idx", "ff2c", "/idd"}, "Unknown option /idd.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        bench::Board board;
        board.AddIndexedEc(0x4F85);
        std::vector<std::string> args{"zelflash"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        bench::RunResult r = bench::RunProgram(board, ZelflashMain, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, std::string(kBanner) + c.line);
        EXPECT_EQ(board.Bus().Counters().Total(), 0u);
    }
}

}  // namespace
