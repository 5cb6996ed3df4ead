// What a path names, and putting a new file in the place of an old one, on the Linux machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"

namespace {

class FileKindTest : public ::testing::Test {
  protected:
    FileKindTest() : folder_(::testing::TempDir() + "file_kind_" + std::to_string(::getpid())) {
        std::filesystem::create_directories(folder_);
    }
    ~FileKindTest() override { std::filesystem::remove_all(folder_); }

    std::string Path(const char* name) const { return folder_ + "/" + name; }
    std::string Write(const char* name, const std::string& text) const {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string folder_;
};

TEST_F(FileKindTest, OnlyRegularFilesAreRegular) {
    ::mkfifo(Path("fifo").c_str(), 0600);
    std::filesystem::create_directory(Path("folder"));
    std::filesystem::create_symlink(Write("file", "x"), Path("link"));
    struct Case {
        std::string path;
        plat::PathKind kind;
    };
    const Case cases[] = {
        {Path("file"), plat::PathKind::Regular},   {Path("link"), plat::PathKind::Regular},
        {Path("folder"), plat::PathKind::Other},   {Path("fifo"), plat::PathKind::Other},
        {"/dev/null", plat::PathKind::Other},      {Path("missing"), plat::PathKind::None},
        {Path("missing/x"), plat::PathKind::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::GetPathKind(c.path.c_str()), c.kind) << c.path;
}

TEST_F(FileKindTest, ReplaceTakesTheOldFilesPlaceAndNeverAFolders) {
    const std::string target = Write("target", "old");
    ASSERT_TRUE(plat::FileReplace(Write("new", "new").c_str(), target.c_str()));
    EXPECT_EQ(Read(target), "new");
    EXPECT_FALSE(std::filesystem::exists(Path("new")));

    ASSERT_TRUE(plat::FileReplace(Write("fresh", "fresh").c_str(), Path("absent").c_str()));
    EXPECT_EQ(Read(Path("absent")), "fresh");

    std::filesystem::create_directory(Path("folder"));
    EXPECT_FALSE(plat::FileReplace(Write("more", "more").c_str(), Path("folder").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));

    EXPECT_FALSE(plat::FileReplace(Path("missing").c_str(), target.c_str()));
    EXPECT_EQ(Read(target), "new");
}

}  // namespace
