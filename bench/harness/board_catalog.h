// The parts a bench-mode board is built from. A part is written NAME or NAME@BASE (BASE in hex),
// e.g. "4f85" (EC 0x4F85 behind an index window at 0xFF2C), "4f85@2e", "plain@ff2c".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bench/harness/board.h"

namespace bench {

struct PartArgs {
    std::string_view name;         // the name as written (lower or upper case)
    std::optional<uint16_t> base;  // the @BASE given, if any
};

// Adds the part's devices to the board; false with `error` set when it cannot.
using PartBuilder = bool (*)(Board& board, const PartArgs& args, std::string& error);

struct CatalogEntry {
    const char* name;  // compared without regard to case
    const char* help;  // one line for the list of parts
    PartBuilder build;
};

std::span<const CatalogEntry> BoardCatalog();

// Adds one part ("4f85", "plain@ff2c", a catalog name, ...) to the board.
bool AddBoardPart(Board& board, std::string_view part, std::string& error);

}  // namespace bench
