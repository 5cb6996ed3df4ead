// The EC's address space as named pages: one row per peripheral block of registers, plus XRAM
// and, over the debug interface, the 8051's special-function registers and internal RAM. Two
// tables, the new memory layout and the old one; their order is the order of listing and saving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

enum PageKind : uint32_t {
    kRegisterPage = 0,
    kXramPage = 1,
    kSfrPage = 2,   // 8051 special-function registers
    kIramPage = 3,  // 8051 internal RAM
    kUserPage = 4,  // never listed, shown or saved
};

constexpr size_t kPageNameSize = 16;

struct PageDef {
    uint32_t kind;
    char name[kPageNameSize];  // as listed and typed, matched ignoring case
    uint32_t first;            // first address in the flat EC address space
    uint32_t last;             // last address, inclusive
    uint32_t base;             // first address in the page's own address space (not read here)
    uint32_t mask;             // family bits of the chips that have the page
};

// The mask bit of the pages that exist only over the debug interface.
constexpr uint32_t kDebugInterfacePages = 0x80000000;

std::span<const PageDef> NewPageTable();
std::span<const PageDef> OldPageTable();

inline uint32_t PageLength(const PageDef& page) {
    return page.last - page.first + 1;
}
