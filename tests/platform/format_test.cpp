#include <gtest/gtest.h>

#include <climits>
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

// The format as a text of its own, so that the compiler's check of printf formats does not
// flag the widths that printf leaves undefined.
std::string Ours(const std::string& fmt, auto... args) {
    size_t n = plat::Format(nullptr, 0, fmt.c_str(), args...);
    std::string text(n, '\0');
    plat::Format(text.data(), n + 1, fmt.c_str(), args...);
    return text;
}

std::string Theirs(const char* fmt, auto... args) {
    int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string text(static_cast<size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, fmt, args...);
    return text;
}

// Widths and precisions given with '*', where the C library's printf is defined.
TEST(Format, StarWidthAndPrecisionMatchTheCLibrary) {
    struct Case {
        const char* fmt;
        int star;
        int value;
    };
    const Case cases[] = {
        {"[%*d]", 10, 5},    {"[%*d]", -10, 5},   {"[%-*d]", 10, -5}, {"[%0*d]", 6, -42},
        {"[%.*d]", 4, 7},    {"[%.*d]", -1, 7},   {"[%.*d]", 0, 0},   {"[%*d]", 4096, 1},
        {"[%*d]", -4096, 1}, {"[%.*d]", 4096, 1}, {"[%*c]", 3, 'y'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fmt << " " << c.star);
        EXPECT_EQ(Ours(c.fmt, c.star, c.value), Theirs(c.fmt, c.star, c.value));
    }
    EXPECT_EQ(Ours("[%.*s]", 3, "truncate"), "[tru]");
    EXPECT_EQ(Ours("[%.*s]", -3, "whole"), "[whole]");
}

// Beyond what printf defines: every width or precision above 4096 characters, written out with
// any number of digits or given with '*' (INT_MIN's magnitude included), counts as 4096.
TEST(Format, HugeWidthsAndPrecisionsAreBounded) {
    const std::string wide = std::string(4095, ' ') + "5";
    const std::string wideLeft = "5" + std::string(4095, ' ');
    const std::string zeros = std::string(4095, '0') + "5";
    struct Case {
        const char* name;
        std::string ours;
        std::string expected;
    };
    const Case cases[] = {
        {"star width INT_MIN", Ours("%*d", INT_MIN, 5), wideLeft},
        {"star width INT_MAX", Ours("%*d", INT_MAX, 5), wide},
        {"left star width INT_MAX", Ours("%-*d", INT_MAX, 5), wideLeft},
        {"star precision INT_MIN", Ours("%.*d", INT_MIN, 5), "5"},
        {"star precision INT_MAX", Ours("%.*d", INT_MAX, 5), zeros},
        {"width 2147483647", Ours("%2147483647d", 5), wide},
        {"width of 40 digits", Ours("%9999999999999999999999999999999999999999d", 5), wide},
        {"precision of 40 digits", Ours("%.9999999999999999999999999999999999999999d", 5), zeros},
        {"text precision of 40 digits", Ours("%.9999999999999999999999999999999999999999s", "abc"),
         "abc"},
        {"text star width INT_MIN", Ours("%*s|", INT_MIN, "x"), "x" + std::string(4095, ' ') + "|"},
        {"character width 99999", Ours("%99999c", 'c'), std::string(4095, ' ') + "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ours.size(), c.expected.size());
        EXPECT_TRUE(c.ours == c.expected);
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
