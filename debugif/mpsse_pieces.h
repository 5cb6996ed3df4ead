// Where an MPSSE command stream may be cut so that the chip never has to hold more answers than
// its buffer towards the host: the engine stops taking commands once that buffer is full, so a
// stream whose answers exceed it stalls unless the host reads while it writes. The adapter sends
// such a stream in pieces, each cut behind a send-immediate (and the pin command that follows
// it: an SPI frame's chip select going high), and reads a piece's answers before the next goes.
// The bytes on the wire are those of the whole stream.
#pragma once

#include <cstdint>

struct MpssePiece {
    uint32_t end;      // offset just behind the piece's last command
    uint32_t answers;  // bytes its commands answer
};

// The piece of `stream` that begins at `from` (a command boundary): as many commands as keep its
// answers within `room`, ending at a cut; at least up to the first cut, however many answers
// that takes; the rest of the stream when no cut follows or a byte is not a command the adapter
// composes.
MpssePiece NextMpssePiece(const uint8_t* stream, uint32_t len, uint32_t from, uint32_t room);

// The answer buffer towards the host, in bytes, of a channel of a chip of D2XX `type`.
uint32_t AnswerBufferOf(uint32_t type);
