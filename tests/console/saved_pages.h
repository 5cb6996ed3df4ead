// Reading a saved page file back in the console's tests: its blocks, each with its name and its
// rows as written, so that a test can compare them with a chip's memory without rendering the
// format itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace console_test {

struct SavedRow {
    uint32_t addr = 0;
    std::vector<std::string> cells;  // "5A", or "??" for a byte that could not be read
};

struct SavedBlock {
    std::string name;
    std::vector<SavedRow> rows;
    // Every cell "??".
    bool Unread() const;
    // The bytes of the rows in order; none when a cell is not a hex byte.
    std::optional<std::vector<uint8_t>> Bytes() const;
};

// The blocks of `text`; none when a line breaks the format (lines ended by CR LF, the column
// header after each name, rows of "%04X " and "%02X " cells, a separator of 52 dashes).
std::optional<std::vector<SavedBlock>> ParseSavedPages(const std::string& text,
                                                       std::string* error = nullptr);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

}  // namespace console_test
