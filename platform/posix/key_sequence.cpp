#include "platform/posix/key_sequence.h"

#include "platform/platform.h"

namespace plat::machine {
namespace {

struct SequenceKey {
    int final;      // the sequence's last byte
    int parameter;  // its first parameter (0: none)
    int key;
};

constexpr SequenceKey kSequenceKeys[] = {
    {'A', 0, kKeyUp},     {'B', 0, kKeyDown},     {'C', 0, kKeyRight}, {'D', 0, kKeyLeft},
    {'~', 5, kKeyPageUp}, {'~', 6, kKeyPageDown}, {'A', 1, kKeyUp},    {'B', 1, kKeyDown},
    {'C', 1, kKeyRight},  {'D', 1, kKeyLeft},
};

bool IsFinal(int c) {
    return c >= 0x40 && c <= 0x7E;
}

// ESC '[' parameters (digits and ';') and intermediates, up to the final byte.
int DecodeControlSequence(NextByte next, void* ctx) {
    int parameter = 0;
    bool firstParameter = true;
    for (int c = next(ctx); c >= 0; c = next(ctx)) {
        if (c >= '0' && c <= '9' && firstParameter) {
            parameter = parameter * 10 + (c - '0');
            continue;
        }
        if (c == ';') firstParameter = false;
        if (!IsFinal(c)) continue;
        for (const SequenceKey& k : kSequenceKeys) {
            if (k.final == c && k.parameter == parameter) return k.key;
        }
        return kKeyFunction;
    }
    return kKeyFunction;  // cut short: still not text
}

}  // namespace

int DecodeKey(int first, NextByte next, void* ctx) {
    if (first != kKeyEscape) return first;
    int second = next(ctx);
    if (second == '[') return DecodeControlSequence(next, ctx);
    if (second == 'O') {
        int final = next(ctx);
        for (const SequenceKey& k : kSequenceKeys) {
            if (k.final == final && k.parameter == 0) return k.key;
        }
        return kKeyFunction;
    }
    // A lone ESC; a byte after it that starts no sequence is lost with it (Alt and a key).
    return second < 0 ? kKeyEscape : kKeyFunction;
}

}  // namespace plat::machine
