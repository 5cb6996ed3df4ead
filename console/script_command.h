// One line of a register script, read into the command it asks for.
//
// A line is read as tokens: spaces and tabs before a token are skipped, and a token ends at a
// space, a tab, ";", "#", CR or LF; ";" and "#" start a comment that runs to the end of the
// line. The first token is the command word (any case), the others its arguments: hexadecimal
// addresses, ports, values and masks ("0x" accepted), decimal milliseconds; only a token's first
// 127 characters count, and tokens after a command's last argument are ignored. A line whose
// first token is empty holds no command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class ScriptOp : uint8_t { Read, Write, And, Or, Wait, Delay, Echo };

struct ScriptCommand {
    ScriptOp op = ScriptOp::Echo;
    bool port = false;  // a host I/O port rather than an EC byte
    int width = 1;      // bytes of a port access: 1, 2 or 4
    uint32_t addr = 0;  // EC address or port
    uint32_t mask = 0;  // waits
    uint32_t value = 0;
    uint32_t ms = 0;   // waits and delay
    std::string text;  // echo
};

// Milliseconds of a wait or delay that gives none, or gives what is not a decimal number.
constexpr uint32_t kDefaultScriptMs = 3000;

enum class ScriptLine : uint8_t {
    Command,  // `command` is filled
    Empty,    // blank, or only a comment
    Bad,      // an unknown word, or an argument missing or out of range
};

ScriptLine ParseScriptLine(std::string_view line, ScriptCommand* command);
