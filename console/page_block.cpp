#include "console/page_block.h"

#include "platform/platform.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kColumnHeader = "     0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F";
constexpr size_t kSeparatorLength = 52;
constexpr uint32_t kRowBytes = 16;

void AppendFormatted(std::string& text, const char* fmt, uint32_t value) {
    char cell[16];
    size_t len = plat::Format(cell, sizeof cell, fmt, static_cast<unsigned>(value));
    text.append(cell, len);
}

void AppendHead(std::string& text, const PageDef& page) {
    text += page.name;
    text += kLineEnd;
    text += kColumnHeader;
    text += kLineEnd;
}

void AppendSeparator(std::string& text) {
    text.append(kSeparatorLength, '-');
    text += kLineEnd;
}

// Every row of the page, each cell filled by `cell(offset)`.
template <class Cell>
void AppendRows(std::string& text, const PageDef& page, Cell cell) {
    const uint32_t length = PageLength(page);
    for (uint32_t row = 0; row < length; row += kRowBytes) {
        AppendFormatted(text, "%04X ", page.first + row);
        for (uint32_t at = row; at < length && at < row + kRowBytes; ++at)
            cell(at);
        text += kLineEnd;
    }
}

}  // namespace

void AppendPageBlock(std::string& text, const PageDef& page, std::span<const uint8_t> bytes) {
    AppendHead(text, page);
    AppendRows(text, page, [&](uint32_t at) { AppendFormatted(text, "%02X ", bytes[at]); });
    AppendSeparator(text);
}

void AppendUnreadPageBlock(std::string& text, const PageDef& page) {
    AppendHead(text, page);
    AppendRows(text, page, [&](uint32_t) { text += "?? "; });
    AppendSeparator(text);
}
