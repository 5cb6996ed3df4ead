// The keys of a terminal's input: a cursor or function key arrives as an escape sequence (ESC
// '[' parameters final, or ESC 'O' final), which is taken whole so that none of its bytes is
// ever seen as typed text.
#pragma once

namespace plat::machine {

// The next byte of input within the wait of a sequence, or -1.
using NextByte = int (*)(void* ctx);

// The key that begins with `first` (a byte already read): the byte itself, or for ESC the key of
// the sequence that follows (kKeyEscape when none follows, kKeyFunction for one without a code
// of its own).
int DecodeKey(int first, NextByte next, void* ctx);

}  // namespace plat::machine
