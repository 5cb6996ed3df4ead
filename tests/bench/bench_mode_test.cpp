#include "bench/harness/bench_mode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/harness/board_catalog.h"
#include "bench/models/spi_flash.h"
#include "platform/platform.h"
#include "tests/bench/spi_host_driver.h"

namespace bench {
namespace {

// The ID the first EC's own ID registers show through the window at `base` (plain memory shows
// 0 where the default family keeps its ID).
uint16_t IdBehindWindow(Board& board, uint16_t base) {
    // Plain memory has no ID layout of its own, so the layout for chip ID 0 says which addresses
    // to look at.
    EcIdLayout layout =
        board.Ec(0).IsPlainMemory() ? EcChip::IdLayoutOf(0) : board.Ec(0).IdLayout();
    // The window takes the high address byte at base + 1, the low one at base + 2 and moves data
    // at base + 3. With base FF2C those are ports FF2D, FF2E and FF2F.
    auto read = [&](uint16_t addr) {
        board.Bus().Out8(static_cast<uint16_t>(base + 1), static_cast<uint8_t>(addr >> 8));
        board.Bus().Out8(static_cast<uint16_t>(base + 2), static_cast<uint8_t>(addr));
        return board.Bus().In8(static_cast<uint16_t>(base + 3));
    };
    // C++ does not fix which of the two reads runs first. That does no harm here, because each
    // read sets the whole address again. For the first case the bytes 4F and 85 join to 4F85.
    return static_cast<uint16_t>(read(layout.idHigh) << 8 | read(layout.idLow));
}

// Each text is checked twice: by asking the board's objects, and by reading the ID through the
// ports as a tool would. The second check fails if the window is at the wrong base even when the
// chip itself is right.
TEST(BenchModeTest, BuildsTheBoardsItsValuesName) {
    struct Case {
        const char* boardText;
        size_t ecs;
        uint16_t base;
        uint16_t id;
        bool plain;
    };
    // A part without "@" gets the default base FF2C, and a base is read as hex with or without 0x.
    // Chip IDs may be shorter than four digits: "c51" is 0C51 and "7" is 0007. In the two-part
    // case the base and ID expected are those of the first part, and the blank after the comma is
    // accepted.
    const Case cases[] = {
        {"4f85", 1, 0xFF2C, 0x4F85, false},    {"4F85@2e", 1, 0x2E, 0x4F85, false},
        {"7b52@0x4e", 1, 0x4E, 0x7B52, false}, {"plain@ff2c", 1, 0xFF2C, 0, true},
        {"PLAIN", 1, 0xFF2C, 0, true},         {"5d10@2e, 4f85", 2, 0x2E, 0x5D10, false},
        {"c51", 1, 0xFF2C, 0x0C51, false},     {"7@2e", 1, 0x2E, 0x0007, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boardText);
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard(c.boardText, error);
        ASSERT_NE(board, nullptr) << error;
        EXPECT_EQ(board->EcCount(), c.ecs);
        EXPECT_EQ(board->Ec(0).IsPlainMemory(), c.plain);
        EXPECT_EQ(board->Find<IndexWindow>()->Base(), c.base);
        // The id column is 0 for plain memory. It stands for what the window shows there, so it is
        // not compared with ChipId().
        if (!c.plain) {
            EXPECT_EQ(board->Ec(0).ChipId(), c.id);
        }
        EXPECT_EQ(IdBehindWindow(*board, c.base), c.id);
    }
}

TEST(BenchModeTest, RefusesWhatItCannotBuildWithOneLine) {
    struct Case {
        const char* boardText;
        const char* error;
    };
    // A window covers four ports, base to base + 3. From FFFE it would need port 10001, past the
    // last one, and two parts without "@" both ask for FF2C to FF2F. The texts are compared whole,
    // so a change of wording in the parser has to be made here too.
    const Case cases[] = {
        {"qux", "unknown board part 'qux'"},
        {"4f8g", "unknown board part '4f8g'"},
        {"4f851", "unknown board part '4f851'"},
        {"4f85@", "bad port base in '4f85@'"},
        {"4f85@zz", "bad port base in '4f85@zz'"},
        {"4f85@0", "bad port base in '4f85@0'"},
        {"4f85@fffe", "an index window at FFFE runs past port FFFF"},
        {"4f85,7b52", "ports FF2C to FF2F are already taken"},
        {"4f85,", "empty board part"},
        {"no/such.board", "cannot read board file no/such.board"},
        {"5d10+w25x80+NOFLASH", "more than one SPI flash in '5d10+w25x80+NOFLASH'"},
        {"5d10+w25x81", "unknown board part '5d10+w25x81'"},
        {"4f70+w25x80", "EC 4F70 has no SPI host: its embedded-flash registers take FEAB-FEAD"},
    };
    for (const Case& c : cases) {
        std::string error;
        // A refusal gives a null board and fills the error text; both are checked, since a caller
        // needs the text to report why.
        EXPECT_EQ(MakeBenchBoard(c.boardText, error), nullptr) << c.boardText;
        EXPECT_EQ(error, c.error) << c.boardText;
    }
}

TEST(BenchModeTest, BoardFileHoldsPartsPokesAndCycleCost) {
    // The text mixes what the parser has to put up with: whole-line and trailing comments, an
    // empty line and a line ended by CR LF. The poke belongs to the EC above it, so it hides the
    // ID of the 4f85 and leaves the plain part alone.
    const char* text =
        "# the demo board\n"
        "4f85            # EC behind 0xFF2C\n"
        "poke ff1d 04    # starts with its ID hidden\n"
        "\n"
        "plain@2e\r\n"
        "cycle-us 2\n";
    std::string error;
    std::unique_ptr<Board> board = ParseBoardText(text, "demo.board", error);
    ASSERT_NE(board, nullptr) << error;
    ASSERT_EQ(board->EcCount(), 2u);
    EXPECT_TRUE(board->Ec(0).IdHidden());
    EXPECT_TRUE(board->Ec(1).IsPlainMemory());
    // One port read at a cost of 2 microseconds moves the clock from 0 to 2. The exact value also
    // shows that building the board and applying the poke cost no bus time.
    board->Bus().In8(0x2E);
    EXPECT_EQ(board->Clock().NowUs(), 2u);

    struct Case2 {
        const char* text;
        const char* error;
    };
    // Messages begin with the file's name and the number of the line at fault. A file with no
    // parts has no such line, so that message carries the name alone. Address 10000 is one past
    // the largest 16-bit address, FFFF.
    const Case2 bad[] = {
        {"poke ff1d 04\n4f85\n", "demo.board:1: poke before any EC"},
        {"4f85\npoke 10000 1\n", "demo.board:2: poke wants ADDR VALUE in hex"},
        {"4f85\ncycle-us x\n",
         "demo.board:2: cycle-us wants a decimal number of microseconds from 1 to 1000000"},
        {"4f85\ncycle-us 0\n",
         "demo.board:2: cycle-us wants a decimal number of microseconds from 1 to 1000000"},
        {"4f85 7b52@2e\n", "demo.board:1: one part per line, parts of a line separated by commas"},
        {"# nothing\n", "demo.board: the board has no parts"},
    };
    for (const Case2& c : bad) {
        EXPECT_EQ(ParseBoardText(c.text, "demo.board", error), nullptr) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// An EC that keeps its firmware in an SPI flash carries a W25X80 unless a built-in part (any
// case) or none is named; an embedded-flash EC carries an SPI host only when a flash is named,
// at its own register set.
TEST(BenchModeTest, ChipPartsNameTheirSpiFlash) {
    using testing::kSpiRegisters;
    using testing::kSpiRegistersHigh;
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* boardText;
        const char* part;  // "": a host with nothing behind it; null: no SPI host
        const SpiHostLayout& regs;
        Bytes jedecId;  // the 9F answer through the host's registers
    };
    // Names match in any case but are reported in the catalog's spelling, and a base may follow
    // the flash name, as in "5D10+Mx25L8005@2e". With "noflash" the host is there but nothing
    // answers, so all three ID bytes read FF.
    const Case cases[] = {
        {"5d10", "W25X80", kSpiRegisters, {0xEF, 0x30, 0x14}},
        {"5d10+sst25vf080b", "SST25VF080B", kSpiRegisters, {0xBF, 0x25, 0x8E}},
        {"5D10+Mx25L8005@2e", "MX25L8005", kSpiRegisters, {0xC2, 0x20, 0x14}},
        {"5d10+noflash", "", kSpiRegisters, {0xFF, 0xFF, 0xFF}},
        {"4f85+w25x40", "W25X40", kSpiRegistersHigh, {0xEF, 0x30, 0x13}},
        {"4f85", nullptr, kSpiRegistersHigh, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boardText);
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard(c.boardText, error);
        ASSERT_NE(board, nullptr) << error;
        const SpiHost* host = board->Ec().FindRegisters<SpiHost>();
        // Presence must agree both ways: a missing host fails the cases that name a part, and an
        // unexpected one fails plain "4f85". That last case then has nothing further to ask, hence
        // the continue.
        ASSERT_EQ(host != nullptr, c.part != nullptr);
        if (!host) continue;
        EXPECT_EQ(host->Layout().dataOut, c.regs.dataOut);
        EXPECT_EQ(host->Flash() ? host->Flash()->Part().name : "", std::string(c.part));
        // The driver reaches the SPI registers through the index window, so it needs the base this
        // board really uses; the "@2e" case would otherwise talk to empty ports.
        const uint16_t base = board->Find<IndexWindow>()->Base();
        EXPECT_EQ(
            testing::SpiHostDriver(*board, c.regs, base).Transact({testing::spi::kJedecId}, 3),
            c.jedecId);
    }
}

// "spi-flash NAME" puts a built-in part behind the last EC's SPI host, "spi-flash NAME ID
// SIZE_KIB ERASE_OP CHIP_ERASE_OP PROGRAM [ewsr] [protected] [wp]" a part the line describes.
TEST(BenchModeTest, BoardFileSpiFlashLines) {
    struct Case {
        const char* text;
        const char* name;
        uint32_t jedecId;
        uint16_t legacyId;
        uint32_t sizeKiB;
        uint8_t sectorErase, chipErase;
        SpiProgramKind program;
        bool ewsr;
        uint8_t status;  // at power-up
    };
    using Kind = SpiProgramKind;
    const Case cases[] = {
        {"5d10\nspi-flash mx25l8005\n", "MX25L8005", 0xC22014, 0xC213, 1024, 0x20, 0xC7, Kind::Page,
         false, 0x00},
        {"4f85\nspi-flash SST25LF080A\n", "SST25LF080A", 0, 0xBF80, 1024, 0x20, 0x60, Kind::AaiByte,
         true, 0x1C},
        {"5d10\nspi-flash GD25Q80 C84014 1024 20 C7 page\n", "GD25Q80", 0xC84014, 0xC814, 1024,
         0x20, 0xC7, Kind::Page, false, 0x00},
        {"5d10+noflash\nspi-flash old_1.x BF49 512 D7 60 aai-byte ewsr protected\n", "old_1.x", 0,
         0xBF49, 512, 0xD7, 0x60, Kind::AaiByte, true, 0x1C},
        {"5d10\nspi-flash X 123456 4 D8 C7 aai-word protected ewsr\n", "X", 0x123456, 0x1256, 4,
         0xD8, 0xC7, Kind::AaiWord, true, 0x1C},
        // WP# held low: SRWD set at power-up, with or without the block protection.
        {"5d10\nspi-flash W25X80 EF3014 1024 20 C7 page protected wp\n", "W25X80", 0xEF3014, 0xEF14,
         1024, 0x20, 0xC7, Kind::Page, false, 0x9C},
        {"5d10\nspi-flash Y 5A5A 64 20 60 aai-byte wp ewsr\n", "Y", 0, 0x5A5A, 64, 0x20, 0x60,
         Kind::AaiByte, true, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        std::unique_ptr<Board> board = ParseBoardText(c.text, "demo.board", error);
        ASSERT_NE(board, nullptr) << error;
        const SpiHost* host = board->Ec().FindRegisters<SpiHost>();
        ASSERT_TRUE(host && host->Flash());
        const SpiFlash& flash = *host->Flash();
        const SpiFlashPart& part = flash.Part();
        EXPECT_EQ(std::string(part.name), c.name);
        EXPECT_EQ(part.jedecId, c.jedecId);
        EXPECT_EQ(part.legacyId, c.legacyId);
        EXPECT_EQ(flash.Size(), c.sizeKiB * 1024);
        EXPECT_EQ(part.sectorErase, c.sectorErase);
        EXPECT_EQ(part.chipErase, c.chipErase);
        EXPECT_EQ(part.program, c.program);
        EXPECT_EQ(part.needsEwsr, c.ewsr);
        EXPECT_EQ(flash.Status(), c.status);
    }

    const std::string usage = "ID SIZE_KIB ERASE_OP CHIP_ERASE_OP PROGRAM [ewsr] [protected] [wp]";
    struct Bad {
        const char* text;
        std::string error;
    };
    const Bad bad[] = {
        {"5d10\nspi-flash\n", "2: spi-flash wants NAME (a built-in part), or NAME " + usage},
        {"5d10\nspi-flash w25x81\n",
         "2: spi-flash w25x81: no built-in part of that name; describe it: NAME " + usage},
        {"5d10\nspi-flash ABCDEFGHIJKLMNOPQRSTUVWX C84014 1024 20 C7 page\n",
         "2: spi-flash NAME wants 1 to 23 letters, digits, '.', '_' or '-'"},
        {"5d10\nspi-flash X FFFF 1024 20 C7 page\n",
         "2: spi-flash ID wants a hex ID: up to FFFF for a part without a JEDEC ID (its AB/90 "
         "answer), above for its JEDEC ID; not 0, FFFF or FFFFFF"},
        {"5d10\nspi-flash X C84014 1022 20 C7 page\n",
         "2: spi-flash SIZE_KIB wants a decimal size in KiB, a multiple of 4 from 4 to 16384"},
        {"5d10\nspi-flash X C84014 1024 52 C7 page\n", "2: spi-flash ERASE_OP wants 20, D7 or D8"},
        {"5d10\nspi-flash X C84014 1024 20 C8 page\n", "2: spi-flash CHIP_ERASE_OP wants C7 or 60"},
        {"5d10\nspi-flash X C84014 1024 20 C7 word\n",
         "2: spi-flash PROGRAM wants page, aai-byte or aai-word"},
        {"5d10\nspi-flash X C84014 1024 20 C7 page fast\n",
         "2: spi-flash takes only ewsr, protected and wp after PROGRAM, not 'fast'"},
        {"spi-flash w25x80\n5d10\n", "1: spi-flash before any EC"},
        {"4f70\nspi-flash w25x80\n",
         "2: EC 4F70 has no SPI host: its embedded-flash registers take FEAB-FEAD"},
        {"plain\nspi-flash w25x80\n", "2: plain memory has no SPI host"},
    };
    for (const Bad& c : bad) {
        std::string error;
        EXPECT_EQ(ParseBoardText(c.text, "demo.board", error), nullptr) << c.text;
        EXPECT_EQ(error, "demo.board:" + c.error);
    }
}

class BenchModeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number and the test's name make the folder its own, so tests run side by
        // side in several processes do not share state files.
        dir_ = std::filesystem::temp_directory_path() /
               ("bench_mode_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs `main` in bench mode; what it wrote to standard error lands in `err`.
    int Run(const BenchSettings& settings, int (*main)(int, char**), std::string* err = nullptr) {
        // A program may write to its arguments, so the name is a char array and not a string
        // literal. The null after it ends argv, as main expects.
        char name[] = "tool";
        char* argv[] = {name, nullptr};
        ::testing::internal::CaptureStderr();
        // Standard error is captured around the whole call, so the text holds refusals and the
        // closing summary as well as whatever the program itself wrote there.
        int status = RunInBenchMode(settings, main, 1, argv);
        std::string text = ::testing::internal::GetCapturedStderr();
        if (err) *err = text;
        return status;
    }
    std::string State() const { return dir_.string(); }

    std::filesystem::path dir_;
};

// A program that reads EC byte 0x2000 through the window at 0xFF2C, prints it and adds one.
int BumpCounter(int, char**) {
    // The address is set once for both the read and the write, which works because reading the
    // data port does not move it on. The old value is returned as the exit status, which lets a
    // test see the counter without reading any output.
    plat::Out8(0xFF2D, 0x20);
    plat::Out8(0xFF2E, 0x00);
    uint8_t v = plat::In8(0xFF2F);
    plat::Out8(0xFF2F, static_cast<uint8_t>(v + 1));
    return v;
}

// Each run makes a new board, so a count of 0, 1, 2 can only come from the state folder. The run
// without a folder begins at 0 again and leaves the saved count alone, which is why the last check
// still finds 3.
TEST_F(BenchModeRun, EcStateCarriesFromOneRunToTheNext) {
    EXPECT_EQ(Run({"4f85", State()}, BumpCounter), 0);
    EXPECT_EQ(Run({"4f85", State()}, BumpCounter), 1);
    EXPECT_EQ(Run({"4f85", State()}, BumpCounter), 2);
    // Without a state folder every run starts afresh.
    EXPECT_EQ(Run({"4f85"}, BumpCounter), 0);

    // Parts are added with the state folder already known, so they can find their files.
    std::string error;
    EXPECT_EQ(MakeBenchBoard("4f85", error, State())->StateFolder(), State());
    EXPECT_EQ(ParseBoardText("4f85", "x", error, State())->Ec().Peek(0x2000), 3);
}

// The chip's ID and read-only registers are the chip's own: a state file that holds other values
// there (another board's, or bytes poked by a fixture) does not change the chip.
TEST_F(BenchModeRun, ChipIdAndReadOnlyRegistersNeverComeFromTheState) {
    std::string error;
    {
        // The inner scope ends this board before the next one is made from the same folder. The
        // RAM byte 55 is the control: it shows that the file was written and read back, so the
        // unchanged ID is not just the result of a state that never loaded.
        std::unique_ptr<Board> board = MakeBenchBoard("4f85", error, State());
        board->Ec().Poke(EcChip::kRegIdLow, 0x86);
        board->Ec().Poke(EcChip::kRegRevision, 0x00);
        board->Ec().Poke(0x2000, 0x55);
        ASSERT_TRUE(board->SaveState());
    }
    std::unique_ptr<Board> board = MakeBenchBoard("4f85", error, State());
    EXPECT_EQ(board->Ec().Peek(EcChip::kRegIdLow), 0x85);
    EXPECT_EQ(board->Ec().Peek(EcChip::kRegRevision), board->Ec().Revision());
    EXPECT_EQ(board->Ec().Peek(0x2000), 0x55) << "RAM is kept";
}

TEST_F(BenchModeRun, BoardFileIsFoundByItsPath) {
    // The status equals the poked byte, so 41 shows that the file was read and the poke applied
    // before the program started.
    std::string path = (dir_ / "id.board").string();
    std::ofstream(path) << "4f85\npoke 2000 41\n";
    EXPECT_EQ(Run({path}, BumpCounter), 0x41);
}

// What cannot be honoured is refused before the program runs, with one line: above all an empty
// ECBENCH, which must never fall through to the machine's real ports.
TEST_F(BenchModeRun, RefusesSettingsItCannotHonour) {
    const std::string file = (dir_ / "plain.txt").string();
    std::ofstream(file) << "x";
    const std::string fifo = (dir_ / "fifo.board").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir_ / "big.board").string();
    std::ofstream(big) << std::string(kMaxBoardFileSize + 1, '#');
    const std::string folder = (dir_ / "folder.board").string();
    std::filesystem::create_directories(folder);
    struct Case {
        BenchSettings settings;
        std::string error;
    };
    const Case cases[] = {
        {{""}, "ECBENCH is set but empty: name a board, or unset it to use the real ports"},
        {{"4f85", ""}, "ECBENCH_STATE=: the state folder is set but empty"},
        {{"4f85", State() + "/none"},
         "ECBENCH_STATE=" + State() + "/none: the state folder does not exist"},
        {{"4f85", file}, "ECBENCH_STATE=" + file + ": the state folder is not a folder"},
        {{"4f85", std::nullopt, ""},
         "ECBENCH_TRACE is set but empty: name the trace file, or unset it"},
        {{"4f85", std::nullopt, State() + "/none/trace.txt"},
         "ECBENCH_TRACE=" + State() + "/none/trace.txt: cannot write the trace file"},
        {{fifo}, "ECBENCH=" + fifo + ": board file " + fifo + " is not a regular file"},
        {{folder}, "ECBENCH=" + folder + ": board file " + folder + " is not a regular file"},
        {{big}, "ECBENCH=" + big + ": board file " + big + " is larger than 1 MiB"},
        {{"zz99"}, "ECBENCH=zz99: unknown board part 'zz99'"},
        {{.board = "4f85", .recording = "run.txt"},
         "ECTOOLS_TRACE records the real ports: a bench run writes its trace to ECBENCH_TRACE"},
    };
    for (const Case& c : cases) {
        std::string err;
        bool ran = false;
        static bool* ranFlag;
        ranFlag = &ran;
        int status = Run(
            c.settings, [](int, char**) { return *ranFlag = true, 0; }, &err);
        EXPECT_EQ(status, 1) << c.error;
        EXPECT_FALSE(ran) << c.error;
        EXPECT_EQ(err, c.error + "\n");
    }
}

TEST_F(BenchModeRun, AStateThatCannotBeSavedFailsTheRun) {
    const std::string state = (dir_ / "state").string();
    std::filesystem::create_directories(state);
    // The lambda has to be free of captures to serve as a main function, so it finds the folder's
    // name through this static pointer and only reads it.
    static std::string* doomed;
    doomed = const_cast<std::string*>(&state);
    std::string err;
    int status = Run(
        {"4f85", state},
        [](int, char**) {
            // The folder exists when the run starts, so the settings are accepted; it vanishes
            // while the program runs and the save at the end fails. The program's own status 0
            // must then become 1, or the loss would pass for success.
            std::filesystem::remove_all(*doomed);
            return 0;
        },
        &err);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("ECBENCH_STATE=" + state + ": cannot write " + state +
                       "/ec0-4f85.eflash; this run's changes are lost\n"),
              std::string::npos)
        << err;
}

// The summary says what the run would cost on real hardware and what the models saw; the trace
// holds every port operation in its documented format.
TEST_F(BenchModeRun, SummaryLineAndTrace) {
    const std::string trace = (dir_ / "trace.txt").string();
    std::string err;
    EXPECT_EQ(Run({"4f85", std::nullopt, trace}, BumpCounter, &err), 0);
    // BumpCounter makes four port operations at 1 microsecond each, which gives 0.000004 s. With
    // no state folder the counter starts at 0, so the trace shows 00 read and 01 written back.
    EXPECT_EQ(err,
              "bench: 0.000004 s predicted on real hardware, 4 port operations, 0 protocol "
              "problems\n");
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1 out8 ff2d 20\n2 out8 ff2e 00\n3 in8 ff2f 00\n4 out8 ff2f 01\n");

    // A second-vendor EC that is sent a byte it has no use for logs a problem.
    EXPECT_EQ(Run(
                  {"qun128"},
                  [](int, char**) {
                      plat::Out8(0x62, 0x12);
                      return 0;
                  },
                  &err),
              0);
    // The search starts at the problem count, leaving out the time and the number of operations.
    // It also pins the singular "problem" for a count of one, where the run above says "0 protocol
    // problems".
    EXPECT_NE(err.find(", 1 protocol problem\nbench problem: "), std::string::npos) << err;
}

// The trace of a bench run is a recording: the same program replays on it with no problem, one
// that writes another value is named at that write's line.
TEST_F(BenchModeRun, ATraceReplays) {
    const std::string trace = (dir_ / "trace.txt").string();
    ASSERT_EQ(Run({"4f85", State(), trace}, BumpCounter), 0);
    ASSERT_EQ(Run({"4f85", State(), trace}, BumpCounter), 1);
    std::string err;
    EXPECT_EQ(Run({"replay:" + trace}, BumpCounter, &err), 1);
    EXPECT_EQ(err,
              "bench: 0.000004 s predicted on real hardware, 4 port operations, 0 protocol "
              "problems\n");
    int (*writesTwo)(int, char**) = [](int, char**) {
        plat::Out8(0xFF2D, 0x20);
        plat::Out8(0xFF2E, 0x00);
        plat::In8(0xFF2F);
        plat::Out8(0xFF2F, 0x03);
        return 0;
    };
    EXPECT_EQ(Run({"replay:" + trace}, writesTwo, &err), 0);
    EXPECT_EQ(err,
              "bench: 0.000004 s predicted on real hardware, 4 port operations, 1 protocol "
              "problem\nbench problem: replay: line 4 of " +
                  trace + ": the recording has out8 ff2f 02, the host wrote out8 ff2f 03\n");
}

// What a host programs into an EC's SPI flash is in the state folder's file for the EC and part
// once the board goes, and the next board made with the same folder reads it back; a flash that
// a board file's line put in place of the default keeps a file of its own.
TEST_F(BenchModeRun, SpiFlashContentsAreKeptInTheStateFolder) {
    struct Case {
        const char* boardText;
        const char* file;
        uint32_t size;
        const char* noFile;  // the file of the flash the line replaced
    };
    const Case cases[] = {
        {"5d10\nspi-flash MX25L4005\n", "ec0-5d10-spi-mx25l4005.bin", 512 * 1024,
         "ec0-5d10-spi-w25x80.bin"},
        {"5d10", "ec0-5d10-spi-w25x80.bin", 1024 * 1024, nullptr},
    };
    const std::vector<uint8_t> bytes{0x12, 0x34, 0x00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boardText);
        // ASSERT_NE returns without a value, which a lambda that returns a board cannot do. So it
        // only expects here, and each caller asserts before using the pointer.
        auto make = [&] {
            std::string error;
            std::unique_ptr<Board> board = ParseBoardText(c.boardText, "x", error, State());
            EXPECT_NE(board, nullptr) << error;
            return board;
        };
        {
            // The file is written when the board goes, so this scope has to close before the file
            // is opened below.
            std::unique_ptr<Board> board = make();
            ASSERT_NE(board, nullptr);
            testing::SpiHostDriver(*board).Program(0x1000, bytes);
        }
        std::ifstream in(dir_ / c.file, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
        // The size must be right before anything else, since the next check takes iterators at
        // offsets 1000 to 1004 hex.
        ASSERT_EQ(file.size(), c.size);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 0x1000, file.begin() + 0x1004),
                  (std::vector<uint8_t>{0x12, 0x34, 0x00, 0xFF}));
        // None of the three programmed bytes is FF, so exactly size - 3 bytes must still be
        // erased. For the 512 KiB part that is 524288 - 3 = 524285; fewer would mean the write had
        // touched other places.
        EXPECT_EQ(std::count(file.begin(), file.end(), 0xFF), c.size - 3);
        if (c.noFile) {
            EXPECT_FALSE(std::filesystem::exists(dir_ / c.noFile));
        }

        std::unique_ptr<Board> board = make();
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(testing::SpiHostDriver(*board).ReadArray(0x1000, 3), bytes);
    }
}

// A short text that asks for more parts, or more memory, than a board may have is refused with one
// line as soon as the board grows past the bound, long before the memory runs out: 15,000 ECs
// with a 1 MiB flash each from a 150 KB file, 17 parts of 16 MiB.
TEST(BenchModeTest, BoardsPastTheirBoundsAreRefused) {
    std::string many;
    for (int i = 0; i < 15000; ++i)
        many += "5d10@" + std::to_string(1000 + 4 * i) + "\n";
    std::string big;
    for (int i = 0; i < 17; ++i)
        big += "5d10@" + std::to_string(1000 + 4 * i) + "\nspi-flash BIG C84018 16384 20 C7 page\n";
    std::string atBound;
    for (int i = 0; i < 64; ++i)
        atBound += "4f85@" + std::to_string(1000 + 4 * i) + "\n";
    std::string error;
    EXPECT_EQ(ParseBoardText(many, "many.board", error), nullptr);
    EXPECT_EQ(error, "many.board:65: the board has more than 64 parts");
    EXPECT_EQ(ParseBoardText(big, "big.board", error), nullptr);
    EXPECT_EQ(error, "big.board:32: the board's parts need more than 256 MiB of memory");
    EXPECT_NE(ParseBoardText(atBound, "64.board", error), nullptr) << error;
    std::string list = "ft2232h";
    for (int i = 0; i < 64; ++i)
        list += ",4f85@" + std::to_string(1000 + 4 * i);
    EXPECT_EQ(MakeBenchBoard(list, error), nullptr);
    EXPECT_EQ(error, "the board has more than 64 parts");
}

TEST(BenchModeTest, CatalogNamesAreUniqueAndNotChipIds) {
    auto catalog = BoardCatalog();
    for (size_t i = 0; i < catalog.size(); ++i) {
        std::string name = catalog[i].name;
        // Four hex digits would read as a chip ID.
        EXPECT_FALSE(name.size() == 4 &&
                     name.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            << name;
        // Starting at i + 1 compares each pair once and no name with itself. Case is ignored
        // because board texts match names in any case, so two names that differ only in case could
        // not be told apart.
        for (size_t j = i + 1; j < catalog.size(); ++j) {
            EXPECT_NE(plat::CompareNoCase(catalog[i].name, catalog[j].name), 0);
        }
    }
}

}  // namespace
}  // namespace bench
