// The page shown in the upper part of the console: up to 256 bytes of EC address space as a
// 16-column hex grid, re-read about once a second, with the bytes that changed since they were
// last drawn in red.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

constexpr uint32_t kMaxPageBytes = 256;

// Text attributes of the console's drawing.
constexpr uint8_t kAttrTitle = 0x0E;    // yellow
constexpr uint8_t kAttrLabel = 0x0F;    // bright white: header, row labels, typed text
constexpr uint8_t kAttrNormal = 0x08;   // grey: bytes, messages, between drawings
constexpr uint8_t kAttrChanged = 0x04;  // dark red: a byte that changed

struct PageView {
    uint32_t pageBase = 0;
    uint32_t pageCount = 0;
    uint8_t curBytes[kMaxPageBytes] = {};
    uint8_t shownBytes[kMaxPageBytes] = {};
    // The last read failed: the grid shows "??" instead of bytes that are not live.
    bool readFailed = false;
};

// Where the cursor goes back to after the page is drawn: the console's input position.
struct CursorHome {
    int col;
    int row;
};

// Shows `count` bytes (at most 256) from `base` under `title`: draws the frame, forgets what
// was drawn before and reads the bytes.
void ShowPageAt(PageView* view, EcConnection* conn, const char* title, uint32_t base,
                uint32_t count, CursorHome home);
// Reads the page again and draws every byte, the changed ones in red, with the cursor hidden;
// after a failed read every cell shows "??" so that no stale byte passes for a live one.
void RefreshPage(PageView* view, EcConnection* conn, CursorHome home);
