// The trim tables of the families that carry trim values in their embedded flash's information
// area: which information bits go into which register bits, in the order they are applied.
// A program's profile lists the families it trims and the tables it uses for each.
#pragma once

#include <cstdint>
#include <span>

#include "ecaccess/chip_family.h"

// Copies the bits `srcMask` of the information byte at (page, offset) into the bits `regMask` of
// register `reg`, the lowest bit of one mask onto the lowest bit of the other.
struct TrimEntry {
    uint16_t reg;
    uint8_t regMask;
    uint8_t page;
    uint8_t offset;
    uint8_t srcMask;
};

// The second phase, run when an embedded-flash engine starts. The page-1 entries are written with
// bit 2 of the unlock register set; the page-3 entries, when the page-3 marker says they are
// valid, are followed by 0x01 in the done register.
struct Phase1Trim {
    uint16_t unlockReg;
    std::span<const TrimEntry> page1;
    std::span<const TrimEntry> page3;
    uint16_t doneReg;
};

// What a program loads on one family: the entries of phase 0 (run at every open) and the second
// phase, if the program has one.
struct FamilyTrim {
    ChipFamily family;
    std::span<const TrimEntry> phase0;
    const Phase1Trim* phase1;  // none: phase 1 has no steps
};

// ---- Phase 0 --------------------------------------------------------------------------------

inline constexpr TrimEntry kTrim4F70[] = {
    {0xFEB9, 0xC0, 1, 1, 0x03},
};

inline constexpr TrimEntry kTrim4F8x[] = {
    {0x103C, 0x0F, 1, 1, 0x0F},
    {0x103D, 0xFF, 1, 6, 0xFF},
};

// The console's 4F9x entries; the flash tool trims a 4F9x with the 4F8x ones.
inline constexpr TrimEntry kTrim4F9x[] = {
    {0x103D, 0xFF, 1, 6, 0xFF},
    {0x103E, 0xFF, 1, 8, 0xFF},
    {0x103F, 0xFF, 1, 7, 0xFF},
};

inline constexpr TrimEntry kTrim6E0x[] = {
    {0x103D, 0xFF, 1, 1, 0xFF},
    {0x103E, 0xFF, 1, 6, 0xFF},
    {0x103F, 0xFF, 1, 7, 0xFF},
};

// ---- Phase 1 --------------------------------------------------------------------------------

inline constexpr TrimEntry kPage1Trim4F70[] = {
    {0xFF0F, 0xF0, 1, 2, 0x0F},
    {0xFF0F, 0x0F, 1, 3, 0xF0},
    {0xFF1F, 0xC0, 1, 2, 0x30},
};

inline constexpr TrimEntry kPage3Trim4F70[] = {
    {0xFEB9, 0x1F, 3, 0x70, 0x1F}, {0xFEB6, 0xF0, 3, 0x71, 0x0F}, {0xFEB6, 0x0F, 3, 0x72, 0x0F},
    {0xFEB7, 0x0F, 3, 0x74, 0x0F}, {0xFEB8, 0xE0, 3, 0x75, 0x07}, {0xFEB8, 0x1F, 3, 0x76, 0x1F},
    {0xFEB7, 0xF0, 3, 0x73, 0x0F},
};

inline constexpr Phase1Trim kPhase1Trim4F70{0xFF1D, kPage1Trim4F70, kPage3Trim4F70, 0xFEA5};

// Shared by 4F8x, 4F9x and 6E0x.
inline constexpr TrimEntry kPage1Trim4F8x[] = {
    {0x141F, 0x0F, 1, 2, 0x0F},
    {0x140F, 0xFF, 1, 3, 0xFF},
    {0x0E1C, 0x01, 1, 4, 0x01},
    {0x0E0B, 0xFF, 1, 5, 0xFF},
};

inline constexpr TrimEntry kPage3Trim4F8x[] = {
    {0x1036, 0xFF, 3, 0x71, 0xFF}, {0x1037, 0xFF, 3, 0x72, 0xFF}, {0x1039, 0x07, 3, 0x74, 0x07},
    {0x103A, 0x1F, 3, 0x76, 0x1F}, {0x1038, 0x3F, 3, 0x73, 0x3F},
};

inline constexpr Phase1Trim kPhase1Trim4F8x{0x141D, kPage1Trim4F8x, kPage3Trim4F8x, 0x1025};
