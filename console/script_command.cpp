#include "console/script_command.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/platform.h"

namespace {

struct CommandWord {
    const char* word;
    ScriptOp op;
    bool port;
    int width;
};

constexpr CommandWord kCommands[] = {
    {"r", ScriptOp::Read, false, 1},      {"w", ScriptOp::Write, false, 1},
    {"and", ScriptOp::And, false, 1},     {"or", ScriptOp::Or, false, 1},
    {"wait", ScriptOp::Wait, false, 1},   {"i", ScriptOp::Read, true, 1},
    {"iw", ScriptOp::Read, true, 2},      {"id", ScriptOp::Read, true, 4},
    {"o", ScriptOp::Write, true, 1},      {"ow", ScriptOp::Write, true, 2},
    {"od", ScriptOp::Write, true, 4},     {"andp", ScriptOp::And, true, 1},
    {"andpw", ScriptOp::And, true, 2},    {"andpd", ScriptOp::And, true, 4},
    {"orp", ScriptOp::Or, true, 1},       {"orpw", ScriptOp::Or, true, 2},
    {"orpd", ScriptOp::Or, true, 4},      {"waitp", ScriptOp::Wait, true, 1},
    {"waitpw", ScriptOp::Wait, true, 2},  {"waitpd", ScriptOp::Wait, true, 4},
    {"delay", ScriptOp::Delay, false, 1}, {"echo", ScriptOp::Echo, false, 1},
};
static_assert(std::size(kCommands) == 22);

constexpr uint32_t kAddrLast = 0xFFFF;
// Characters of a token, and of echo's text, that count; the rest is dropped.
constexpr size_t kKeptLength = 127;
// The largest milliseconds value, so that a time-out line prints it as typed.
constexpr uint32_t kMsLast = 0x7FFFFFFF;

bool EndsToken(char c) {
    return c == ' ' || c == '\t' || c == ';' || c == '#' || c == '\r' || c == '\n';
}

bool EndsText(char c) {
    return c == ';' || c == '#' || c == '\r' || c == '\n';
}

// The tokens of one line, first to last; an empty token once the line or its code part ends.
class Tokens {
  public:
    explicit Tokens(std::string_view line) : line_(line) {}

    // Only the token's first kKeptLength characters count.
    std::string_view Next() {
        while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t'))
            ++at_;
        size_t start = at_;
        while (at_ < line_.size() && !EndsToken(line_[at_]))
            ++at_;
        return line_.substr(start, at_ - start).substr(0, kKeptLength);
    }

    // What follows the last token taken, up to a comment or the line end.
    std::string_view Text() const {
        size_t end = at_;
        while (end < line_.size() && !EndsText(line_[end]))
            ++end;
        return line_.substr(at_, end - at_);
    }

  private:
    std::string_view line_;
    size_t at_ = 0;
};

int DigitValue(char c, int base) {
    int value = 36;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
    return value < base ? value : -1;
}

bool IsDecimal(std::string_view token) {
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](char c) { return DigitValue(c, 10) >= 0; });
}

// A token made entirely of the base's digits (hexadecimal may start with "0x"), of at most
// `last`; none otherwise.
std::optional<uint32_t> Number(std::string_view token, int base, uint32_t last) {
    if (base == 16 && token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
        token.remove_prefix(2);
    if (token.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : token) {
        int digit = DigitValue(c, base);
        if (digit < 0) return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > last) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

uint32_t ValueLast(int width) {
    if (width == 1) return 0xFF;
    if (width == 2) return 0xFFFF;
    return 0xFFFFFFFF;
}

const CommandWord* FindCommand(std::string_view token) {
    std::string word(token);
    for (const CommandWord& command : kCommands) {
        if (plat::CompareNoCase(command.word, word.c_str()) == 0) return &command;
    }
    return nullptr;
}

bool TakeHex(Tokens& tokens, uint32_t last, uint32_t* out) {
    std::optional<uint32_t> value = Number(tokens.Next(), 16, last);
    if (value) *out = *value;
    return value.has_value();
}

// Milliseconds that are left out, or given as anything but a decimal number, are the default;
// a number too large for the time-out line is out of range.
bool TakeMs(Tokens& tokens, uint32_t* out) {
    std::string_view token = tokens.Next();
    *out = kDefaultScriptMs;
    if (!IsDecimal(token)) return true;
    std::optional<uint32_t> value = Number(token, 10, kMsLast);
    if (value) *out = *value;
    return value.has_value();
}

bool TakeArguments(Tokens& tokens, ScriptCommand* command) {
    const uint32_t valueLast = ValueLast(command->width);
    switch (command->op) {
        case ScriptOp::Read:
            return TakeHex(tokens, kAddrLast, &command->addr);
        case ScriptOp::Write:
        case ScriptOp::And:
        case ScriptOp::Or:
            return TakeHex(tokens, kAddrLast, &command->addr) &&
                   TakeHex(tokens, valueLast, &command->value);
        case ScriptOp::Wait:
            return TakeHex(tokens, kAddrLast, &command->addr) &&
                   TakeHex(tokens, valueLast, &command->mask) &&
                   TakeHex(tokens, valueLast, &command->value) && TakeMs(tokens, &command->ms);
        case ScriptOp::Delay:
            return TakeMs(tokens, &command->ms);
        case ScriptOp::Echo:
            break;
    }
    return true;
}

// The echo text: the rest of the line after the word, less the one space or tab that parts
// them, and only its first kKeptLength characters.
std::string EchoText(const Tokens& tokens) {
    std::string_view text = tokens.Text();
    if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
    return std::string(text.substr(0, kKeptLength));
}

}  // namespace

ScriptLine ParseScriptLine(std::string_view line, ScriptCommand* command) {
    Tokens tokens(line);
    std::string_view word = tokens.Next();
    if (word.empty()) return ScriptLine::Empty;
    const CommandWord* found = FindCommand(word);
    if (!found) return ScriptLine::Bad;
    *command = ScriptCommand{};
    command->op = found->op;
    command->port = found->port;
    command->width = found->width;
    if (command->op == ScriptOp::Echo) {
        command->text = EchoText(tokens);
        return ScriptLine::Command;
    }
    // Tokens after the command's last argument are ignored: scripts in use carry notes there.
    if (!TakeArguments(tokens, command)) return ScriptLine::Bad;
    return ScriptLine::Command;
}
