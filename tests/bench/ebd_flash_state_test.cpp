// An EC's embedded flash keeps its contents without power: a board with a state folder keeps
// every embedded-flash array in a file of its own, and the next board on the same folder starts
// with what the last one left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "tests/bench/ebd_flash_host.h"
#include "tests/support/byte_files.h"

namespace bench {
namespace {

using testing::EbdFamily;
using testing::EbdHost;
using testing::Pattern;

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    return ::test::ReadBytes(path.string());
}

class EbdStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ebd_state_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

// What a host programmed is in the family's file when the board goes, and the next board reads
// it back through the registers; an erase is kept the same way.
TEST_F(EbdStateTest, TheArrayIsKeptBetweenBoards) {
    struct Case {
        const EbdFamily& family;
        const char* file;
    };
    const Case cases[] = {
        {testing::k7B52, "ec0-7b52.eflash"}, {testing::k4F70, "ec0-4f70.eflash"},
        {testing::k4F85, "ec0-4f85.eflash"}, {testing::k4F90, "ec0-4f90.eflash"},
        {testing::k6E01, "ec0-6e01.eflash"}, {testing::kC51, "ec0-0c51.eflash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint32_t top = c.family.arraySize - 128;
        const std::vector<uint8_t> bytes = Pattern(128);
        {
            EbdHost host(c.family, c.family.revision, dir_.string());
            host.Prepare();
            host.ProgramPage(top, bytes);
            host.ProgramByte(0x100, 0x00);
        }
        const std::vector<uint8_t> file = FileBytes(dir_ / c.file);
        ASSERT_EQ(file.size(), c.family.arraySize);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + top, file.end()), bytes);
        EXPECT_EQ(file[0x100], 0x00);
        {
            EbdHost host(c.family, c.family.revision, dir_.string());
            EXPECT_EQ(host.ReadBytes(top, 128), bytes);
            EXPECT_EQ(host.ReadByte(0x100), 0x00);
            host.Prepare();
            host.ErasePage(0x100);
        }
        EbdHost host(c.family, c.family.revision, dir_.string());
        EXPECT_EQ(host.ReadByte(0x100), 0xFF);
        EXPECT_EQ(host.ReadByte(top), bytes[0]);
        EXPECT_EQ(host.Problems(), std::vector<std::string>{});
    }
}

// Every EC of an embedded-flash family keeps its own file, named for its place on the board and
// its chip ID; a file of another size belongs to another part and leaves the array erased.
TEST_F(EbdStateTest, EachEcKeepsItsOwnFile) {
    std::ofstream(dir_ / "ec2-6e01.eflash", std::ios::binary) << "short";
    {
        Board board;
        board.SetStateFolder(dir_.string());
        EcChip* first = board.AddIndexedEc(0x4F85);
        board.AddIndexedEc(0x5D10, 0x2E);  // no embedded flash
        EcChip* third = board.AddIndexedEc(0x6E01, 0x4E);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(third->FindRegisters<EbdFlashController>()->Array().At(0), 0xFF);
        first->FindRegisters<EbdFlashController>()->Array().Cells()[0] = 0x01;
        third->FindRegisters<EbdFlashController>()->Array().Cells()[0] = 0x03;
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"ec0-4f85.eflash", "ec2-6e01.eflash"}));
    EXPECT_EQ(FileBytes(dir_ / "ec0-4f85.eflash").at(0), 0x01);
    EXPECT_EQ(FileBytes(dir_ / "ec2-6e01.eflash").size(), 0x20000u);
    EXPECT_EQ(FileBytes(dir_ / "ec2-6e01.eflash").at(0), 0x03);
}

// A bench-mode board keeps the array beside the EC's RAM: a second board on the folder reads
// through the 16 KiB window what the first one's host programmed.
TEST_F(EbdStateTest, BenchModeBoardsKeepTheArray) {
    const std::vector<uint8_t> bytes = Pattern(128, 0x42);
    {
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard("4f85+trim", error, dir_.string());
        ASSERT_TRUE(board) << error;
        EcChip& ec = board->Ec();
        std::span<uint8_t> cells = ec.FindRegisters<EbdFlashController>()->Array().Cells();
        std::copy(bytes.begin(), bytes.end(), cells.begin() + 0x4000);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ec0-4f85.ram"));
    std::string error;
    std::unique_ptr<Board> board = MakeBenchBoard("4f85", error, dir_.string());
    ASSERT_TRUE(board) << error;
    testing::WindowWrite(board->Bus(), IndexWindow::kDefaultBase, 0x100A, 0x80);
    testing::WindowWrite(board->Bus(), IndexWindow::kDefaultBase, 0x100B, 0x01);
    std::vector<uint8_t> back;
    for (uint16_t a = 0x8000; a < 0x8080; ++a)
        back.push_back(testing::WindowRead(board->Bus(), IndexWindow::kDefaultBase, a));
    EXPECT_EQ(back, bytes);
}

}  // namespace
}  // namespace bench
