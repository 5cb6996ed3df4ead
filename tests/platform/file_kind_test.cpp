// What a path names, and putting a new file in the place of an old one, on the Linux machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/harness/left_files.h"
#include "platform/platform.h"
#include "tests/platform/fifo_watch.h"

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

// A file the tools write replaces nothing or a regular file they may write. The tests run as
// root, to whom a file with no write permission is still writable: it is refused all the same.
TEST_F(FileKindTest, WriteTargetsAreNothingOrARegularFileThatMayBeWritten) {
    const std::string file = Write("file", "x");
    const std::string readOnly = Write("read-only", "x");
    std::filesystem::permissions(
        readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    ::mkfifo(Path("fifo").c_str(), 0600);
    std::filesystem::create_directory(Path("folder"));
    std::filesystem::create_symlink(file, Path("link"));
    std::filesystem::create_symlink(Path("nowhere"), Path("dangling"));
    struct Case {
        std::string path;
        plat::TargetKind kind;
        const char* refusal;
    };
    const Case cases[] = {
        {Path("missing"), plat::TargetKind::Absent, nullptr},
        {file, plat::TargetKind::Writable, nullptr},
        {readOnly, plat::TargetKind::Unwritable, "is read-only"},
        {Path("link"), plat::TargetKind::Link, "is a link"},
        {Path("dangling"), plat::TargetKind::Link, "is a link"},
        {Path("folder"), plat::TargetKind::NotRegular, "is not a regular file"},
        {Path("fifo"), plat::TargetKind::NotRegular, "is not a regular file"},
        {"/dev/null", plat::TargetKind::NotRegular, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const plat::TargetKind kind = plat::GetTargetKind(c.path.c_str());
        EXPECT_EQ(kind, c.kind);
        const char* refusal = plat::TargetRefusal(kind);
        EXPECT_EQ(refusal ? std::string(refusal) : "", c.refusal ? c.refusal : "");
    }
}

// The exclusive create never opens what is there, so that a FIFO cannot hold it and a link
// cannot lead it to another file.
TEST_F(FileKindTest, ANewFileIsNeverCreatedThroughANameThatIsThere) {
    const std::string victim = Write("victim", "keep");
    std::filesystem::create_symlink(victim, Path("link"));
    std::filesystem::create_symlink(Path("nowhere"), Path("dangling"));
    ::mkfifo(Path("fifo").c_str(), 0600);
    test::FifoWatch watch(Path("fifo"));
    for (const char* name : {"victim", "link", "dangling", "fifo"}) {
        SCOPED_TRACE(name);
        bool taken = false;
        plat::File* file = plat::FileCreateNew(Path(name).c_str(), &taken);
        EXPECT_EQ(file, nullptr);
        if (file) plat::FileClose(file);
        EXPECT_TRUE(taken);
    }
    EXPECT_FALSE(watch.Released());
    EXPECT_EQ(Read(victim), "keep");
    EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
    EXPECT_TRUE(std::filesystem::is_fifo(Path("fifo")));
    bool taken = true;
    plat::File* file = plat::FileCreateNew(Path("missing/x").c_str(), &taken);
    EXPECT_EQ(file, nullptr);
    EXPECT_FALSE(taken);
}

bool Commit(plat::Replacement& r, const std::string& target, const char* text) {
    const size_t len = std::char_traits<char>::length(text);
    return plat::FileWrite(r.file, text, len) == len && plat::CommitReplacement(&r, target.c_str());
}

// The new file is made beside the target under a name nobody could have placed, so neither a
// link nor a FIFO at the name the tools used before (TARGET.new) is written through or opened.
TEST_F(FileKindTest, AReplacementGoesBesideTheTargetUnderAFreshName) {
    const std::string victim = Write("victim", "keep");
    const std::string target = Path("dump.bin");
    std::filesystem::create_symlink(victim, target + ".new");
    ::mkfifo(Path("fifo.bin.new").c_str(), 0600);
    test::FifoWatch watch(Path("fifo.bin.new"));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const std::string& path : {target, Path("fifo.bin")}) {
        SCOPED_TRACE(path);
        plat::Replacement r;
        ASSERT_TRUE(plat::BeginReplacement(&r, path.c_str()));
        const std::filesystem::path fresh(r.fresh);
        EXPECT_EQ(fresh.parent_path(), std::filesystem::path(path).parent_path());
        struct stat info {};
        ASSERT_EQ(::lstat(r.fresh, &info), 0);
        ASSERT_TRUE(S_ISREG(info.st_mode)) << "a FIFO renamed into place would hold the read";
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
        ASSERT_TRUE(Commit(r, path, "new"));
        EXPECT_EQ(Read(path), "new");
        EXPECT_TRUE(bench::NewFilesLeftBeside(path).empty());
    }
    EXPECT_FALSE(watch.Released());
    EXPECT_EQ(Read(victim), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(target + ".new"));
    EXPECT_TRUE(std::filesystem::is_fifo(Path("fifo.bin.new")));
}

// The target keeps its old contents on every way out but a good commit, and no new file is left.
TEST_F(FileKindTest, TheTargetChangesOnlyByAGoodCommit) {
    const std::string target = Write("target", "old");
    const std::string victim = Write("victim", "keep");
    {
        plat::Replacement r;
        ASSERT_TRUE(plat::BeginReplacement(&r, target.c_str()));
        plat::FileWrite(r.file, "half", 4);
        plat::AbandonReplacement(&r);
        EXPECT_EQ(Read(target), "old");
        EXPECT_TRUE(bench::NewFilesLeftBeside(target).empty());
    }
    {
        plat::Replacement r;
        ASSERT_TRUE(plat::BeginReplacement(&r, target.c_str()));
        ASSERT_TRUE(Commit(r, target, "new"));
        EXPECT_EQ(Read(target), "new");
    }
    // A target that became a link, a folder or read-only while the new file was written.
    using Type = std::filesystem::file_type;
    struct Case {
        const char* name;
        void (*change)(const std::string& target, const std::string& victim);
        Type left;
    };
    const Case cases[] = {
        {"link",
         [](const std::string& t, const std::string& v) {
             std::filesystem::remove(t);
             std::filesystem::create_symlink(v, t);
         },
         Type::symlink},
        {"folder",
         [](const std::string& t, const std::string&) {
             std::filesystem::remove(t);
             std::filesystem::create_directory(t);
         },
         Type::directory},
        {"read-only",
         [](const std::string& t, const std::string&) {
             std::filesystem::permissions(t, std::filesystem::perms::owner_read);
         },
         Type::regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(target);
        std::ofstream(target) << "old";
        plat::Replacement r;
        ASSERT_TRUE(plat::BeginReplacement(&r, target.c_str()));
        c.change(target, victim);
        EXPECT_FALSE(Commit(r, target, "new"));
        EXPECT_EQ(r.fresh, nullptr);
        EXPECT_TRUE(bench::NewFilesLeftBeside(target).empty());
        EXPECT_EQ(Read(victim), "keep");
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), c.left);
        if (c.left == Type::regular) {
            EXPECT_EQ(Read(target), "old");
        }
        // And one that is so from the start is not even begun.
        plat::Replacement refused;
        EXPECT_FALSE(plat::BeginReplacement(&refused, target.c_str()));
        EXPECT_TRUE(bench::NewFilesLeftBeside(target).empty());
    }
    std::filesystem::remove_all(target);
}

}  // namespace
