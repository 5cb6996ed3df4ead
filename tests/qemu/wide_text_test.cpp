// The UEFI layer's text conversions, run on the host: arguments from UCS-2, paths and console
// text to UCS-2.
#include "platform/uefi/wide_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

std::string Narrow(const std::u16string& text) {
    char* narrow = uefi::NarrowText(text.c_str());
    std::string result = narrow;
    plat::HeapFree(narrow);
    return result;
}

TEST(NarrowText, NonAsciiBecomesOneQuestionMarkPerCharacter) {
    struct Case {
        std::u16string wide;
        std::string narrow;
    };
    const Case cases[] = {
        {u"", ""},
        {u"/idx ff2c", "/idx ff2c"},
        {u"gr\u00fc\u00dfe", "gr??e"},
        {u"\u65e5\u672c", "??"},
        {u"a\U0001F600b", "a?b"},       // a surrogate pair is one character
        {u"a\xD83D", "a?"},             // a high surrogate at the very end
        {u"\xDE00z", "?z"},             // a low surrogate on its own
        {u"\xD83D\xD83D\xDE00", "??"},  // an unpaired high one before a pair
        {u"\x7F\x80", "\x7F?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(c.wide), c.narrow);
}

TEST(NarrowText, AnyLength) {
    std::u16string wide(70000, u'x');
    wide[69999] = u'\u00e9';
    std::string narrow = Narrow(wide);
    ASSERT_EQ(narrow.size(), 70000u);
    EXPECT_EQ(narrow.substr(69990), "xxxxxxxxx?");
}

TEST(WidenPath, SeparatorsAndNonAscii) {
    char16_t* wide = uefi::WidenPath("out/dump.bin \xE9");
    EXPECT_EQ(std::u16string(wide), u"out\\dump.bin ?");
    plat::HeapFree(wide);
}

// Collects the pieces WidenLines hands out.
struct Pieces {
    std::vector<std::u16string> parts;
    static void Emit(void* ctx, const char16_t* piece) {
        static_cast<Pieces*>(ctx)->parts.emplace_back(piece);
    }
    std::u16string Joined() const {
        std::u16string all;
        for (const auto& p : parts)
            all += p;
        return all;
    }
};

TEST(WidenLines, LineEndsBecomeCrLfInBoundedPieces) {
    for (size_t cap : {2u, 3u, 4u, 256u}) {
        Pieces pieces;
        std::vector<char16_t> buf(cap);
        const char text[] = "ab\n\ncd\xFF\n";
        uefi::WidenLines(text, sizeof text - 1, buf.data(), cap, Pieces::Emit, &pieces);
        EXPECT_EQ(pieces.Joined(), u"ab\r\n\r\ncd?\r\n") << "cap " << cap;
        for (const auto& p : pieces.parts)
            EXPECT_LE(p.size(), cap - 1) << "cap " << cap;
    }
}

TEST(WidenLines, NothingToWriteEmitsNothing) {
    Pieces pieces;
    char16_t buf[8];
    uefi::WidenLines("", 0, buf, 8, Pieces::Emit, &pieces);
    EXPECT_TRUE(pieces.parts.empty());
}

}  // namespace
