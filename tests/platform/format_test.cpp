#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "tests/platform/format_cases.h"

namespace {

TEST(Format, MatchesTheCLibraryOnEveryCase) {
    for (const auto& c : format_cases::kCases) {
        char ours[128];
        char theirs[128];
        size_t n = format_cases::Render(c, ours, sizeof ours, plat::Format);
        size_t m = format_cases::Render(
            c, theirs, sizeof theirs, [](char* b, size_t cap, const char* f, auto... a) {
                return static_cast<size_t>(std::snprintf(b, cap, f, a...));
            });
        EXPECT_STREQ(ours, theirs) << "format " << c.fmt;
        EXPECT_EQ(n, m) << "format " << c.fmt;
    }
}

TEST(Format, TruncatesToTheBufferAndReportsTheFullLength) {
    char buf[6];
    EXPECT_EQ(plat::Format(buf, sizeof buf, "%s-%04X", "abc", 0xFF2Cu), 8u);
    EXPECT_STREQ(buf, "abc-F");
    EXPECT_EQ(plat::Format(nullptr, 0, "%d", 12345), 5u);
}

TEST(Format, PrintfOfLongTextIsNotCut) {
    std::string captured;
    plat::OutputSink sink{
        &captured,
        [](void* ctx, const char* t, size_t n) { static_cast<std::string*>(ctx)->append(t, n); },
        [](void*) {}};
    plat::InstallOutput(&sink);
    std::string path(300, 'p');
    plat::Printf("Save to %s\n", path.c_str());
    plat::InstallOutput(nullptr);
    EXPECT_EQ(captured, "Save to " + path + "\n");
}

struct NumberCase {
    const char* text;
    int base;
    bool ok;
    long value;
};

TEST(ParseLong, ReadsWholeNumbersAsStrtolDoes) {
    constexpr NumberCase kCases[] = {
        {"ff2c", 16, true, 0xFF2C}, {"0xFF2C", 16, true, 0xFF2C}, {"  -1", 10, true, -1},
        {"+7", 10, true, 7},        {"12x", 10, false, 0},        {"", 16, false, 0},
        {"0x", 16, false, 0},       {"xyz", 16, false, 0},        {"10000", 16, true, 0x10000},
        {"1a2", 10, false, 0},      {"3 ", 10, false, 0},         {"-", 10, false, 0},
    };
    for (const auto& c : kCases) {
        long v = -999;
        EXPECT_EQ(plat::ParseLong(c.text, c.base, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -999) << c.text;
    }
}

TEST(ParseLong, SaturatesLikeStrtol) {
    long v = 0;
    ASSERT_TRUE(plat::ParseLong("99999999999999999999999", 10, &v));
    EXPECT_EQ(v, std::strtol("99999999999999999999999", nullptr, 10));
    ASSERT_TRUE(plat::ParseLong("-99999999999999999999999", 10, &v));
    EXPECT_EQ(v, std::strtol("-99999999999999999999999", nullptr, 10));
}

TEST(Text, CompareNoCaseFoldsAsciiLettersOnly) {
    EXPECT_EQ(plat::CompareNoCase("/IDX", "/idx"), 0);
    EXPECT_NE(plat::CompareNoCase("/idx", "/idx2"), 0);
    EXPECT_NE(plat::CompareNoCase("\xC4", "\xE4"), 0);
}

}  // namespace
