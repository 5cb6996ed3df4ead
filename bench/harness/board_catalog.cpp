// The named parts of bench-mode boards. Besides the names in the table, a part may be a chip ID
// in hex ("4f85", "7b52@2e"): that EC behind an index window at the base given (0xFF2C if none);
// with "+trim" ("4f85+trim", "6e01+trim@2e") the EC's embedded-flash information area holds a
// factory part's markers and trim bytes.
//
// To add a part: write a builder `bool AddMyPart(Board& board, const PartArgs& args,
// std::string& error)` that adds the part's devices (at args.base if one was given, else at the
// part's usual ports) and sets `error` to one line when it cannot, then add a row
// {"name", "what it is", AddMyPart} to kCatalog below.
#include "bench/harness/board_catalog.h"

#include <cstdio>

#include "bench/models/ebd_flash_controller.h"
#include "bench/models/second_vendor_ec.h"
#include "platform/platform.h"

namespace bench {
namespace {

std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

std::string WindowRefused(uint16_t base) {
    if (base > 0xFFFF - 3) return "an index window at " + Hex4(base) + " runs past port FFFF";
    return "ports " + Hex4(base) + " to " + Hex4(static_cast<uint16_t>(base + 3)) +
           " are already taken";
}

bool AddPlain(Board& board, const PartArgs& args, std::string& error) {
    uint16_t base = args.base.value_or(IndexWindow::kDefaultBase);
    if (board.AddPlainWindow(base)) return true;
    error = WindowRefused(base);
    return false;
}

constexpr CatalogEntry kCatalog[] = {
    {"plain", "64 KiB of plain memory behind an index window (0xFF2C)", AddPlain},
    {"qun128", "second-vendor EC, 128 KiB eflash (0x62/0x66, 0x68/0x6C)", AddSecondVendorPart},
    {"qun192", "second-vendor EC, 192 KiB eflash (0x62/0x66, 0x68/0x6C)", AddSecondVendorPart},
    {"qun256", "second-vendor EC, 256 KiB eflash (0x62/0x66, 0x68/0x6C)", AddSecondVendorPart},
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<uint16_t> ParseHex16(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 4) return std::nullopt;
    uint16_t v = 0;
    for (char c : text) {
        if (!IsHexDigit(c)) return std::nullopt;
        int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = static_cast<uint16_t>(v << 4 | d);
    }
    return v;
}

const CatalogEntry* FindEntry(std::string_view name) {
    for (const auto& e : kCatalog) {
        std::string n(name);
        if (plat::CompareNoCase(e.name, n.c_str()) == 0) return &e;
    }
    return nullptr;
}

// A chip ID part: one to four hex digits.
bool AddChip(Board& board, const PartArgs& args, std::string& error) {
    std::optional<uint16_t> id = ParseHex16(args.name);
    uint16_t base = args.base.value_or(IndexWindow::kDefaultBase);
    if (board.AddIndexedEc(*id, base)) return true;
    error = WindowRefused(base);
    return false;
}

bool IsChipIdName(std::string_view name) {
    if (name.empty() || name.size() > 4) return false;
    for (char c : name) {
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

constexpr std::string_view kTrimSuffix = "+trim";

bool IsTrimmedChipName(std::string_view name) {
    if (name.size() <= kTrimSuffix.size()) return false;
    const std::string suffix(name.substr(name.size() - kTrimSuffix.size()));
    return plat::CompareNoCase(suffix.c_str(), kTrimSuffix.data()) == 0 &&
           IsChipIdName(name.substr(0, name.size() - kTrimSuffix.size()));
}

bool AddTrimmedChip(Board& board, const PartArgs& args, std::string& error) {
    PartArgs chip = args;
    chip.name = args.name.substr(0, args.name.size() - kTrimSuffix.size());
    if (!EbdFlashController::LayoutOf(*ParseHex16(chip.name))) {
        error = "chip " + std::string(chip.name) + " has no embedded flash to trim";
        return false;
    }
    if (!AddChip(board, chip, error)) return false;
    EcChip& ec = board.Ec(board.EcCount() - 1);
    AddEbdFlashController(ec, board.Clock())->LoadTrimmedPart();
    return true;
}

}  // namespace

std::span<const CatalogEntry> BoardCatalog() {
    return kCatalog;
}

bool AddBoardPart(Board& board, std::string_view part, std::string& error) {
    PartArgs args;
    size_t at = part.find('@');
    args.name = part.substr(0, at);
    if (at != std::string_view::npos) {
        std::optional<uint16_t> base = ParseHex16(part.substr(at + 1));
        if (!base || *base == 0) {
            error = "bad port base in '" + std::string(part) + "'";
            return false;
        }
        args.base = base;
    }
    if (const CatalogEntry* e = FindEntry(args.name)) return e->build(board, args, error);
    if (IsChipIdName(args.name)) return AddChip(board, args, error);
    if (IsTrimmedChipName(args.name)) return AddTrimmedChip(board, args, error);
    error = "unknown board part '" + std::string(args.name) + "'";
    return false;
}

}  // namespace bench
