// Which pages a connected chip has: the table (new or old memory layout) and the family mask
// that selects its rows, chosen once for the run, and the lookups the console and page saving
// make on them.
#pragma once

#include <cstdint>
#include <vector>

#include "console/page_tables.h"
#include "ecaccess/ec_connection.h"

// The family bits of a chip, from its ID and revision (one bit per group of families).
uint32_t FamilyPageMask(uint16_t chipId, uint8_t chipRev);
// Whether the connection carries addresses above 0xFFFF to the chip: the debug interface does;
// every other connection passes on only their low 16 bits.
bool CarriesWideAddresses(int32_t connType);
// Whether the connection reaches the 8051's own address spaces (SFR and IRAM pages): the debug
// interface does, except on a 6E0x, whose XRAM lies where the internal RAM would be.
bool ReachesDebugInterfacePages(int32_t connType, uint16_t chipId);
// Whether every address of the page reaches the chip over the connection (a 6E0x's XRAM at
// 0x20000 does not over index I/O, which would read registers 0x0000-0x7FFF in its place).
bool ConnectionReaches(int32_t connType, const PageDef& page);
// The old table serves only the families that have both layouts, and only when asked for.
bool UsesOldTable(uint16_t chipId, int oldLayout);

struct PageLayout {
    std::span<const PageDef> table;
    uint32_t pageMask;
};

PageLayout ChooseLayout(uint16_t chipId, uint8_t chipRev, int32_t connType, int oldLayout);
// The layout of the open connection; it stays in force for the whole run.
PageLayout SelectLayout(const EcConnection& conn, int oldLayout);

// A row is visible when it is one of the chip's pages and not a user page.
bool IsVisible(const PageDef& page, uint32_t pageMask);
// The visible rows in table order: the order of listing and saving.
std::vector<const PageDef*> VisiblePages(const PageLayout& layout);
// The first visible row whose name equals `name` ignoring case, or null (of two rows of one
// name, the second is reached by address only).
const PageDef* FindPage(const PageLayout& layout, const char* name);
// The page the console shows first: "Ec", or "Misc" on chips without one.
const PageDef* FirstPage(const PageLayout& layout);
