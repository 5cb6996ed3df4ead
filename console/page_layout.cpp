#include "console/page_layout.h"

#include "console/kavrin_access.h"
#include "ecaccess/transport_table.h"
#include "platform/platform.h"

namespace {

// A chip matches when (chipId & idMask) == id and its revision is at least minRev.
struct ChipMatch {
    uint16_t idMask;
    uint16_t id;
    uint8_t minRev;
};

constexpr uint16_t kWhole = 0xFFFF;
constexpr uint16_t kFamily = 0xFFF0;

struct FamilyBits {
    ChipMatch chip;
    uint32_t pageMask;
};

// The first match decides; a chip that matches none gets kOtherChips.
constexpr FamilyBits kFamilyBits[] = {
    {{kFamily, 0x0C50, 0}, 0x100},  // C5x
    {{kFamily, 0x7B50, 0}, 0x10},   // 7B5x
    {{kFamily, 0x7DA0, 0}, 0x20},   // 7DAx
    {{kFamily, 0x5D20, 0}, 0x20},   // 5D2x
    {{kWhole, 0x7A46, 0}, 0x20},    // 7A46
    {{kFamily, 0x4F80, 0}, 0x4},    // 4F8x
    {{kFamily, 0x4F90, 0}, 0x8},    // 4F9x
    {{kFamily, 0x6E00, 0}, 0x40},   // 6E0x
    {{kFamily, 0x7C70, 0}, 0x80},   // 7C7x
    {{kWhole, 0x7D90, 0xB0}, 0x2},  // 7D90 from revision B0 on
    {{kFamily, 0x4F70, 0}, 0x2},    // 4F70
};
// 5D10, 7D80, 7D90 before revision B0, and chips of no known family.
constexpr uint32_t kOtherChips = 0x1;

// The families that have an old layout as well as the new one.
constexpr ChipMatch kOldLayoutChips[] = {
    {kFamily, 0x7DA0, 0}, {kFamily, 0x5D20, 0}, {kWhole, 0x7A46, 0},
    {kFamily, 0x4F80, 0}, {kFamily, 0x4F90, 0}, {kFamily, 0x6E00, 0},
};

constexpr uint32_t kNarrowAddressLast = 0xFFFF;

bool Matches(const ChipMatch& match, uint16_t chipId, uint8_t chipRev) {
    return (chipId & match.idMask) == match.id && chipRev >= match.minRev;
}

}  // namespace

uint32_t FamilyPageMask(uint16_t chipId, uint8_t chipRev) {
    for (const FamilyBits& family : kFamilyBits) {
        if (Matches(family.chip, chipId, chipRev)) return family.pageMask;
    }
    return kOtherChips;
}

// The debug interfaces carry 24-bit addresses; the other connections, 16-bit ones.
bool CarriesWideAddresses(int32_t connType) {
    const TransportRow* row = FindTransport(kKavrinAccess.transports, connType);
    return row && row->traits.debugInterface;
}

bool ReachesDebugInterfacePages(int32_t connType, uint16_t chipId) {
    return (chipId & kFamily) != 0x6E00 && CarriesWideAddresses(connType);
}

bool ConnectionReaches(int32_t connType, const PageDef& page) {
    return page.last <= kNarrowAddressLast || CarriesWideAddresses(connType);
}

bool UsesOldTable(uint16_t chipId, int oldLayout) {
    if (!oldLayout) return false;
    for (const ChipMatch& match : kOldLayoutChips) {
        if (Matches(match, chipId, 0)) return true;
    }
    return false;
}

PageLayout ChooseLayout(uint16_t chipId, uint8_t chipRev, int32_t connType, int oldLayout) {
    PageLayout layout{UsesOldTable(chipId, oldLayout) ? OldPageTable() : NewPageTable(),
                      FamilyPageMask(chipId, chipRev)};
    if (ReachesDebugInterfacePages(connType, chipId)) layout.pageMask |= kDebugInterfacePages;
    return layout;
}

PageLayout SelectLayout(const EcConnection& conn, int oldLayout) {
    int32_t connType = conn.bus ? conn.bus->connType : 0;
    return ChooseLayout(conn.chipId, conn.chipRev, connType, oldLayout);
}

bool IsVisible(const PageDef& page, uint32_t pageMask) {
    return (page.mask & pageMask) != 0 && page.kind != kUserPage;
}

std::vector<const PageDef*> VisiblePages(const PageLayout& layout) {
    std::vector<const PageDef*> pages;
    for (const PageDef& page : layout.table) {
        if (IsVisible(page, layout.pageMask)) pages.push_back(&page);
    }
    return pages;
}

const PageDef* FindPage(const PageLayout& layout, const char* name) {
    for (const PageDef& page : layout.table) {
        if (IsVisible(page, layout.pageMask) && plat::CompareNoCase(page.name, name) == 0) {
            return &page;
        }
    }
    return nullptr;
}

const PageDef* FirstPage(const PageLayout& layout) {
    if (const PageDef* ec = FindPage(layout, "Ec")) return ec;
    return FindPage(layout, "Misc");
}
