#include "bench/harness/bench_mode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bench/harness/board_catalog.h"
#include "platform/platform.h"

namespace bench {
namespace {

// The ID the first EC's own ID registers show through the window at `base` (plain memory shows
// 0 where the default family keeps its ID).
uint16_t IdBehindWindow(Board& board, uint16_t base) {
    EcIdLayout layout =
        board.Ec(0).IsPlainMemory() ? EcChip::IdLayoutOf(0) : board.Ec(0).IdLayout();
    auto read = [&](uint16_t addr) {
        board.Bus().Out8(static_cast<uint16_t>(base + 1), static_cast<uint8_t>(addr >> 8));
        board.Bus().Out8(static_cast<uint16_t>(base + 2), static_cast<uint8_t>(addr));
        return board.Bus().In8(static_cast<uint16_t>(base + 3));
    };
    return static_cast<uint16_t>(read(layout.idHigh) << 8 | read(layout.idLow));
}

TEST(BenchModeTest, BuildsTheBoardsItsValuesName) {
    struct Case {
        const char* boardText;
        size_t ecs;
        uint16_t base;
        uint16_t id;
        bool plain;
    };
    const Case cases[] = {
        {"4f85", 1, 0xFF2C, 0x4F85, false},    {"4F85@2e", 1, 0x2E, 0x4F85, false},
        {"7b52@0x4e", 1, 0x4E, 0x7B52, false}, {"plain@ff2c", 1, 0xFF2C, 0, true},
        {"PLAIN", 1, 0xFF2C, 0, true},         {"5d10@2e, 4f85", 2, 0x2E, 0x5D10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boardText);
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard(c.boardText, error);
        ASSERT_NE(board, nullptr) << error;
        EXPECT_EQ(board->EcCount(), c.ecs);
        EXPECT_EQ(board->Ec(0).IsPlainMemory(), c.plain);
        EXPECT_EQ(board->Find<IndexWindow>()->Base(), c.base);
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
    const Case cases[] = {
        {"qux", "unknown board part 'qux'"},
        {"4f8", "unknown board part '4f8'"},
        {"4f85@", "bad port base in '4f85@'"},
        {"4f85@zz", "bad port base in '4f85@zz'"},
        {"4f85@0", "bad port base in '4f85@0'"},
        {"4f85@fffe", "an index window at FFFE runs past port FFFF"},
        {"4f85,7b52", "ports FF2C to FF2F are already taken"},
        {"4f85,", "empty board part"},
        {"no/such.board", "cannot read board file no/such.board"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(MakeBenchBoard(c.boardText, error), nullptr) << c.boardText;
        EXPECT_EQ(error, c.error) << c.boardText;
    }
}

TEST(BenchModeTest, BoardFileHoldsPartsPokesAndCycleCost) {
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
    board->Bus().In8(0x2E);
    EXPECT_EQ(board->Clock().NowUs(), 2u);

    struct Case2 {
        const char* text;
        const char* error;
    };
    const Case2 bad[] = {
        {"poke ff1d 04\n4f85\n", "demo.board:1: poke before any EC"},
        {"4f85\npoke 10000 1\n", "demo.board:2: poke wants ADDR VALUE in hex"},
        {"4f85\ncycle-us x\n", "demo.board:2: cycle-us wants a decimal number of microseconds"},
        {"4f85 7b52@2e\n", "demo.board:1: one part per line, parts of a line separated by commas"},
        {"# nothing\n", "demo.board: the board has no parts"},
    };
    for (const Case2& c : bad) {
        EXPECT_EQ(ParseBoardText(c.text, "demo.board", error), nullptr) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

class BenchModeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("bench_mode_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// A program that reads EC byte 0x2000 through the window at 0xFF2C, prints it and adds one.
int BumpCounter(int, char**) {
    plat::Out8(0xFF2D, 0x20);
    plat::Out8(0xFF2E, 0x00);
    uint8_t v = plat::In8(0xFF2F);
    plat::Out8(0xFF2F, static_cast<uint8_t>(v + 1));
    return v;
}

TEST_F(BenchModeRun, EcStateCarriesFromOneRunToTheNext) {
    std::string state = dir_.string();
    char name[] = "tool";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(RunInBenchMode("4f85", state.c_str(), BumpCounter, 1, argv), 0);
    EXPECT_EQ(RunInBenchMode("4f85", state.c_str(), BumpCounter, 1, argv), 1);
    EXPECT_EQ(RunInBenchMode("4f85", state.c_str(), BumpCounter, 1, argv), 2);
    // Without a state folder every run starts afresh.
    EXPECT_EQ(RunInBenchMode("4f85", nullptr, BumpCounter, 1, argv), 0);
    EXPECT_EQ(RunInBenchMode("4f85", "", BumpCounter, 1, argv), 0);

    // Parts are added with the state folder already known, so they can find their files.
    std::string error;
    EXPECT_EQ(MakeBenchBoard("4f85", error, state)->StateFolder(), state);
    EXPECT_EQ(ParseBoardText("4f85", "x", error, state)->Ec().Peek(0x2000), 3);
}

TEST_F(BenchModeRun, BoardFileIsFoundByItsPath) {
    std::string path = (dir_ / "id.board").string();
    std::ofstream(path) << "4f85\npoke 2000 41\n";
    char name[] = "tool";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(RunInBenchMode(path.c_str(), nullptr, BumpCounter, 1, argv), 0x41);
}

TEST(BenchModeTest, UnknownBoardPrintsOneLineAndFails) {
    char name[] = "tool";
    char* argv[] = {name, nullptr};
    ::testing::internal::CaptureStderr();
    int status = RunInBenchMode("zz99", nullptr, BumpCounter, 1, argv);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ECBENCH=zz99: unknown board part 'zz99'\n");
    EXPECT_EQ(status, 1);
}

TEST(BenchModeTest, CatalogNamesAreUniqueAndNotChipIds) {
    auto catalog = BoardCatalog();
    for (size_t i = 0; i < catalog.size(); ++i) {
        std::string name = catalog[i].name;
        // Four hex digits would read as a chip ID.
        EXPECT_FALSE(name.size() == 4 &&
                     name.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            << name;
        for (size_t j = i + 1; j < catalog.size(); ++j) {
            EXPECT_NE(plat::CompareNoCase(catalog[i].name, catalog[j].name), 0);
        }
    }
}

}  // namespace
}  // namespace bench
