#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/virtual_clock.h"

namespace {

TEST(VirtualClock, SleepsAndStallsCostNoRealTime) {
    plat::VirtualClock clock;
    plat::InstallClock(&clock.Ops());
    uint32_t s0 = plat::Seconds();
    uint32_t t0 = plat::TickMs();
    plat::SleepMs(60000);
    plat::StallUs(1500);
    EXPECT_EQ(plat::Seconds() - s0, 60u);
    EXPECT_EQ(plat::TickMs() - t0, 60001u);
    plat::InstallClock(nullptr);
}

class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("plat_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "a.bin").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(Files, CreateAppendReadSeekSizeDelete) {
    plat::File* f = plat::FileOpen(path_.c_str(), plat::FileMode::Create);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::FileWrite(f, "hello", 5), 5u);
    EXPECT_TRUE(plat::FileClose(f));

    f = plat::FileOpen(path_.c_str(), plat::FileMode::Append);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::FileWrite(f, " world", 6), 6u);
    EXPECT_TRUE(plat::FileClose(f));

    f = plat::FileOpen(path_.c_str(), plat::FileMode::Read);
    ASSERT_NE(f, nullptr);
    uint64_t size = 0;
    EXPECT_TRUE(plat::FileSize(f, &size));
    EXPECT_EQ(size, 11u);
    EXPECT_TRUE(plat::FileSeek(f, 6));
    char buf[16] = {};
    EXPECT_EQ(plat::FileRead(f, buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_TRUE(plat::FileClose(f));

    f = plat::FileOpen(path_.c_str(), plat::FileMode::Create);  // truncates
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(plat::FileSize(f, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(plat::FileClose(f));

    EXPECT_TRUE(plat::FileDelete(path_.c_str()));
    EXPECT_EQ(plat::FileOpen(path_.c_str(), plat::FileMode::Read), nullptr);
}

TEST(FilesFull, CloseReportsDataThatCouldNotBeWritten) {
    plat::File* f = plat::FileOpen("/dev/full", plat::FileMode::Create);
    ASSERT_NE(f, nullptr);
    char block[4096] = {};
    plat::FileWrite(f, block, sizeof block);
    EXPECT_FALSE(plat::FileClose(f));
}

}  // namespace
