#include "debugif/mpsse_pieces.h"

#include "debugif/ftdi_device.h"

namespace {

// Opcode bits of the data-shifting commands (bit 7 clear).
constexpr uint8_t kShiftBits = 0x02;   // bit mode: a one-byte length, one data byte
constexpr uint8_t kShiftOut = 0x10;    // data out
constexpr uint8_t kShiftIn = 0x20;     // data in: answered
constexpr uint8_t kShiftTms = 0x40;    // TMS shifting: a length and one byte
constexpr uint8_t kSendImmediate = 0x87;
constexpr uint8_t kSetLowBits = 0x80;

struct Command {
    uint32_t length;   // 0: not a command of the set (or cut off by the stream's end)
    uint32_t answers;
};

// The other commands: their length and the bytes they answer.
struct FixedCommand {
    uint8_t opcode;
    uint8_t length;
    uint8_t answers;
};

constexpr FixedCommand kFixedCommands[] = {
    {0x80, 3, 0}, {0x81, 1, 1}, {0x82, 3, 0}, {0x83, 1, 1}, {0x84, 1, 0}, {0x85, 1, 0},
    {0x86, 3, 0}, {0x87, 1, 0}, {0x88, 1, 0}, {0x89, 1, 0}, {0x8A, 1, 0}, {0x8B, 1, 0},
    {0x8C, 1, 0}, {0x8D, 1, 0}, {0x8E, 2, 0}, {0x8F, 3, 0}, {0x94, 1, 0}, {0x95, 1, 0},
    {0x96, 1, 0}, {0x97, 1, 0}, {0x9C, 3, 0}, {0x9D, 3, 0},
};

struct AnswerBuffer {
    uint32_t type;
    uint32_t bytes;
};

// FT2232H: 4 KiB each way a channel; FT4232H: 2 KiB; FT2232C/D: 128 bytes towards the host (384
// from it). A chip of another type gets the smallest.
constexpr AnswerBuffer kAnswerBuffers[] = {
    {ftdi::kTypeFt2232H, 4096},
    {ftdi::kTypeFt4232H, 2048},
    {ftdi::kTypeFt2232C, 128},
};
constexpr uint32_t kSmallestAnswerBuffer = 128;

Command Shift(const uint8_t* s, uint32_t left) {
    const uint8_t op = s[0];
    const bool in = (op & kShiftIn) != 0;
    if (op & (kShiftTms | kShiftBits)) {
        const uint32_t length = (op & kShiftTms) || (op & kShiftOut) ? 3 : 2;
        return {length <= left ? length : 0, in ? 1u : 0u};
    }
    if (left < 3) return {0, 0};
    const uint32_t count = (s[1] | (static_cast<uint32_t>(s[2]) << 8)) + 1;
    const uint32_t length = 3 + ((op & kShiftOut) ? count : 0);
    return {length <= left ? length : 0, in ? count : 0};
}

Command Decode(const uint8_t* s, uint32_t left) {
    if (!(s[0] & 0x80)) return Shift(s, left);
    for (const FixedCommand& c : kFixedCommands) {
        if (c.opcode == s[0]) return {c.length <= left ? c.length : 0u, c.answers};
    }
    return {0, 0};
}

}  // namespace

MpssePiece NextMpssePiece(const uint8_t* stream, uint32_t len, uint32_t from, uint32_t room) {
    MpssePiece piece{from, 0};
    uint32_t at = from;
    uint32_t answers = 0;
    while (at < len) {
        const Command c = Decode(stream + at, len - at);
        if (c.length == 0) return {len, answers};
        if (piece.end > from && answers + c.answers > room) return piece;
        at += c.length;
        answers += c.answers;
        if (stream[at - c.length] != kSendImmediate) continue;
        // The cut: behind the send-immediate and the pin command after it.
        if (at + 3 <= len && stream[at] == kSetLowBits) at += 3;
        piece = {at, answers};
    }
    return {len, answers};
}

uint32_t AnswerBufferOf(uint32_t type) {
    for (const AnswerBuffer& b : kAnswerBuffers) {
        if (b.type == type) return b.bytes;
    }
    return kSmallestAnswerBuffer;
}
