// The flash list file's statements: sections, keys and their value tokens, line piece by piece.
#include "flashtool/flash_list_parser.h"

namespace {

using std::string_view;

bool EndsValues(char c) {
    return c == ';' || c == '#';
}

bool SeparatesTokens(char c) {
    return c == ' ' || c == ',';
}

// The next piece of `text` from `pos`: up to and including a line feed, at most
// kFlashListPiece characters. A zero byte ends what the piece holds (the rest of it is skipped).
string_view NextPiece(string_view text, size_t* pos) {
    size_t start = *pos;
    size_t end = start;
    while (end < text.size() && end - start < kFlashListPiece) {
        if (text[end++] == '\n') break;
    }
    *pos = end;
    string_view piece = text.substr(start, end - start);
    size_t zero = piece.find('\0');
    return zero == string_view::npos ? piece : piece.substr(0, zero);
}

// Without the line feed and carriage return in its last two places, and its leading spaces.
string_view Statement(string_view piece) {
    for (int i = 0; i < 2 && !piece.empty(); ++i) {
        if (piece.back() != '\n' && piece.back() != '\r') break;
        piece.remove_suffix(1);
    }
    size_t first = piece.find_first_not_of(' ');
    return first == string_view::npos ? string_view{} : piece.substr(first);
}

bool IsComment(string_view line) {
    return line.empty() || EndsValues(line[0]);
}

// The section name of a "[name]" line; false for any other line.
bool SectionName(string_view line, string_view* name) {
    if (line.empty() || line[0] != '[') return false;
    size_t close = line.find(']');
    if (close == string_view::npos) return false;
    *name = line.substr(1, close - 1);
    return true;
}

// The key of a "key = values" line and where its values start; false for any other line. The key
// ends at the first space or '='; after any spaces an '=' must follow.
bool KeyLine(string_view line, string_view* key, string_view* values) {
    if (line[0] == '"') return false;
    size_t keyEnd = line.find_first_of(" =");
    if (keyEnd == string_view::npos) return false;
    size_t eq = line.find_first_not_of(' ', keyEnd);
    if (eq == string_view::npos || line[eq] != '=') return false;
    *key = line.substr(0, keyEnd);
    size_t start = line.find_first_not_of(" =", eq);
    *values = start == string_view::npos ? string_view{} : line.substr(start);
    return true;
}

// Hands every token of `values` on, up to the end of the line or an inline comment.
void ReadValues(string_view values, const FlashListEvents& events) {
    size_t pos = 0;
    while (pos < values.size()) {
        char c = values[pos];
        if (SeparatesTokens(c)) {
            ++pos;
            continue;
        }
        if (EndsValues(c)) return;
        if (c == '"') {
            size_t close = values.find('"', pos + 1);
            size_t end = close == string_view::npos ? values.size() : close;
            events.value(events.ctx, values.substr(pos + 1, end - pos - 1));
            pos = end + 1;
            continue;
        }
        size_t end = pos;
        while (end < values.size() && !SeparatesTokens(values[end]) && !EndsValues(values[end]))
            ++end;
        events.value(events.ctx, values.substr(pos, end - pos));
        pos = end;
    }
}

class StatementReader {
  public:
    explicit StatementReader(const FlashListEvents& events) : events_(events) {}

    // False when the statement makes the file invalid.
    bool Read(string_view line) {
        if (IsComment(line)) return true;
        string_view name;
        if (SectionName(line, &name)) {
            inSection_ = true;
            events_.section(events_.ctx, name);
            return true;
        }
        string_view values;
        if (KeyLine(line, &name, &values)) {
            if (!inSection_) return false;
            haveKey_ = true;
            events_.key(events_.ctx, name);
            ReadValues(values, events_);
            return true;
        }
        if (!haveKey_) return false;
        ReadValues(line, events_);
        return true;
    }

  private:
    const FlashListEvents& events_;
    bool inSection_ = false;
    bool haveKey_ = false;
};

}  // namespace

bool ReadFlashListText(string_view text, const FlashListEvents& events) {
    StatementReader reader(events);
    size_t pos = 0;
    while (pos < text.size()) {
        if (!reader.Read(Statement(NextPiece(text, &pos)))) return false;
    }
    return true;
}
