#include "tests/console/saved_pages.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace console_test {
namespace {

const std::string kHeader = "     0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F";
const std::string kSeparator(52, '-');

bool IsHex(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!digit) return false;
    }
    return true;
}

// "FF00 12 34 " into its address and cells; every cell is two characters and a space.
std::optional<SavedRow> ParseRow(const std::string& line) {
    size_t space = line.find(' ');
    if (space == std::string::npos || space < 4 || !IsHex(line.substr(0, space))) return {};
    SavedRow row;
    row.addr = static_cast<uint32_t>(std::stoul(line.substr(0, space), nullptr, 16));
    std::string rest = line.substr(space + 1);
    if (rest.size() % 3 != 0 || rest.empty() || rest.size() > 48) return {};
    for (size_t at = 0; at < rest.size(); at += 3) {
        std::string cell = rest.substr(at, 2);
        if (rest[at + 2] != ' ' || (cell != "??" && !IsHex(cell))) return {};
        row.cells.push_back(cell);
    }
    return row;
}

std::optional<std::vector<std::string>> CrlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return {};
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    for (const std::string& line : lines) {
        if (line.find_first_of("\r\n") != std::string::npos) return {};
    }
    return lines;
}

}  // namespace

bool SavedBlock::Unread() const {
    for (const SavedRow& row : rows) {
        for (const std::string& cell : row.cells) {
            if (cell != "??") return false;
        }
    }
    return !rows.empty();
}

std::optional<std::vector<uint8_t>> SavedBlock::Bytes() const {
    std::vector<uint8_t> bytes;
    for (const SavedRow& row : rows) {
        for (const std::string& cell : row.cells) {
            if (!IsHex(cell)) return {};
            bytes.push_back(static_cast<uint8_t>(std::stoul(cell, nullptr, 16)));
        }
    }
    return bytes;
}

std::optional<std::vector<SavedBlock>> ParseSavedPages(const std::string& text,
                                                       std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<SavedBlock>> {
        if (error) *error = why;
        return {};
    };
    std::optional<std::vector<std::string>> lines = CrlfLines(text);
    if (!lines) return fail("a line does not end with CR LF");
    std::vector<SavedBlock> blocks;
    size_t i = 0;
    while (i < lines->size()) {
        SavedBlock block;
        block.name = (*lines)[i++];
        if (i >= lines->size() || (*lines)[i++] != kHeader) return fail("no header: " + block.name);
        while (i < lines->size() && (*lines)[i] != kSeparator) {
            std::optional<SavedRow> row = ParseRow((*lines)[i]);
            if (!row) return fail("bad row in " + block.name + ": " + (*lines)[i]);
            block.rows.push_back(*row);
            ++i;
        }
        if (i++ >= lines->size()) return fail("no separator after " + block.name);
        blocks.push_back(block);
    }
    return blocks;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace console_test
