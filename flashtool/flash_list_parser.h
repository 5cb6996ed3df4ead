// The flash list file's text format, read as a stream of sections, keys and value tokens:
//
//   ; comment              (also '#', and empty lines)
//   [C22013]               a section, named by the text up to the first ']'
//   FLASH = MX25L4005      a key of the current section and its values
//   CMD_PROG = 0xAD ; AAI  values end at ';' or '#' outside quotes
//   FLASH = "A B, C"       a quoted token keeps its spaces and commas
//   0x50                   any other line adds its tokens to the previous key's values
//
// Lines are read in pieces of at most kFlashListPiece characters (a longer line goes on as the
// next piece) and lose a trailing line feed and carriage return; only spaces are skipped before
// a statement, so a tab stays part of the key's name. Values are separated by spaces and commas.
#pragma once

#include <cstddef>
#include <string_view>

constexpr size_t kFlashListPiece = 511;

// What the reader hands on, in file order. The views point into the text being read.
struct FlashListEvents {
    void* ctx;
    void (*section)(void* ctx, std::string_view name);
    void (*key)(void* ctx, std::string_view name);
    // A value of the key seen last (which may belong to an earlier section).
    void (*value)(void* ctx, std::string_view token);
};

// Reads `text` through `events`. False when the text is invalid: a key before the first section,
// or a line continuing values before the first key. The events seen up to there have been handed
// on.
bool ReadFlashListText(std::string_view text, const FlashListEvents& events);
