// The keys of a terminal: every escape sequence of a cursor or function key is taken whole, so
// none of its bytes is ever typed as text.
#include "platform/posix/key_sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

struct Input {
    std::string bytes;
    size_t at = 0;
};

int Next(void* ctx) {
    auto* in = static_cast<Input*>(ctx);
    return in->at < in->bytes.size() ? static_cast<unsigned char>(in->bytes[in->at++]) : -1;
}

TEST(KeySequence, TakesEverySequenceWhole) {
    struct Case {
        const char* bytes;
        int key;
    };
    const Case cases[] = {
        {"a", 'a'},
        {"\x1b", plat::kKeyEscape},
        {"\x1b[A", plat::kKeyUp},
        {"\x1b[B", plat::kKeyDown},
        {"\x1b[C", plat::kKeyRight},
        {"\x1b[D", plat::kKeyLeft},
        {"\x1bOA", plat::kKeyUp},  // application cursor mode
        {"\x1b[5~", plat::kKeyPageUp},
        {"\x1b[6~", plat::kKeyPageDown},
        {"\x1b[1;5A", plat::kKeyUp},         // Ctrl-Up
        {"\x1bOP", plat::kKeyFunction},      // F1
        {"\x1b[15~", plat::kKeyFunction},    // F5
        {"\x1b[24;2~", plat::kKeyFunction},  // Shift-F12
        {"\x1b[H", plat::kKeyFunction},      // Home
        {"\x1b[3~", plat::kKeyFunction},     // Delete
        {"\x1b[1", plat::kKeyFunction},      // cut short
        {"\x1bx", plat::kKeyFunction},       // Alt-x: not the text "x"
    };
    for (const Case& c : cases) {
        Input in{c.bytes};
        int first = Next(&in);
        EXPECT_EQ(plat::machine::DecodeKey(first, Next, &in), c.key) << c.bytes + 1;
        EXPECT_EQ(in.at, in.bytes.size()) << "bytes left over from " << c.bytes + 1;
    }
}

}  // namespace
