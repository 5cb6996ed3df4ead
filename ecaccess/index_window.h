// The EC's index I/O window on the host ports: base + 1 takes address bits 8-15, base + 2 bits
// 0-7, base + 3 moves the data byte. Port `base` itself is not used; only the low 16 bits of an
// address reach the window.
#pragma once

#include <cstdint>

// The window's ports from the base on, the unused base included.
constexpr uint16_t kIndexWindowPorts = 4;

struct IndexWindow {
    uint16_t base;
    uint16_t adrHigh;
    uint16_t adrLow;
    uint16_t data;
};

IndexWindow MakeIndexWindow(uint16_t base);

// Block transfers. The high address byte goes out once per block and again only where the
// block crosses a 256-byte boundary; the low byte before every data byte. A block of length 0
// (or less) writes the high byte and moves nothing.
void WindowRead(const IndexWindow& window, uint32_t addr, uint8_t* buf, int32_t len);
void WindowWrite(const IndexWindow& window, uint32_t addr, const uint8_t* buf, int32_t len);
