#include "flashtool/ram_buffer.h"

#include "ecaccess/register_helpers.h"
#include "ecaccess/transport_table.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kBufferStep = 0x100;
constexpr uint16_t kStatusOffset = 6;
constexpr uint8_t kStatusReady = 0x02;
constexpr uint32_t kWaitSeconds = 3;
constexpr int kBuffers = 2;

// Error codes 8 and 9 are the bootstrap code's own; the mask-ROM code has no text for them.
constexpr int kErrNoHeader = 8;
constexpr int kErrChecksum = 9;

const char* const kErrorTexts[] = {
    "No error",       "Invalid address",   "Invalid size",          "Invalid address size",
    "Write protected", "Read protected",   "Unknown error",         "Unknown error",
    "No normal code header", "Bad checksum", "Unknown error",       "Unknown error",
    "Unknown error",  "Unknown error",     "Unknown error",         "Invalid command",
    "RAM timeout",    "Read/write reg error",
};
constexpr int kErrorTextCount = sizeof kErrorTexts / sizeof kErrorTexts[0];

bool AnswersAtOnce(const FlashEngine* engine) {
    return TraitsOf(engine->conn).answersAtOnce;
}

uint16_t StatusAddress(const RamBufferState& s, int b) {
    return static_cast<uint16_t>(s.commandBase + kBufferStep * b + kStatusOffset);
}

uint16_t DataAddress(const RamBufferState& s, int b) {
    return static_cast<uint16_t>(s.dataBase + kBufferStep * b);
}

void ReportRamError(const RamBufferState& s, int b, int error) {
    if (s.code == RamCode::Bootstrap) {
        ReportError("_GetReadyRam() RAM%d ERR: %s(%d)\n", b, RamErrorText(s.code, error), error);
        return;
    }
    ReportError("_GetReadyRam() RAM%d ERR: %s\n", b, RamErrorText(s.code, error));
}

// The buffer to look at next: `which`, or for an "any" search RAM0, RAM1, RAM0, ... carried over
// from one search to the next.
int NextBuffer(RamBufferState& s, int which) {
    if (which != kAnyRam) return which;
    int b = s.toggle;
    s.toggle ^= 1;
    return b;
}

bool ReadStatus(FlashEngine* engine, int b, uint8_t* status) {
    if (ReadRegs(engine->conn, StatusAddress(RamState(engine), b), status, 1)) return true;
    ReportError("_GetReadyRam() failed: ReadReg(REG_BUF%dSTS) fail.\n", b);
    return false;
}

// Waits for a buffer to be ready; its status byte in `*status`. Below 0 on a time-out or a failed
// read, after the line that says so. Ready counts once a second read shows the same status: one
// read garbled on its way, or sent to the other buffer by a garbled address byte, would end a
// command early, and the bootstrap code's checksum would pass without having been checked.
int WaitReadyRam(FlashEngine* engine, int which, uint8_t* status) {
    RamBufferState& s = RamState(engine);
    *status = kStatusReady;
    if (AnswersAtOnce(engine)) return which == kAnyRam ? 0 : which;
    uint32_t start = plat::Seconds();
    while (plat::Seconds() - start <= kWaitSeconds) {
        int b = NextBuffer(s, which);
        uint8_t again = 0;
        if (!ReadStatus(engine, b, status)) return kRamRegError;
        if (!(*status & kStatusReady)) continue;
        if (!ReadStatus(engine, b, &again)) return kRamRegError;
        if (again == *status) return b;
    }
    ReportError("_GetReadyRam() timed out\n");
    return kRamTimeout;
}

int ErrorOf(uint8_t status) {
    return status >> 4;
}

// The operations issue commands to both buffers in turn. Each buffer that took a command of the
// operation must come back without an error before the next command replaces its status, and
// both at the end: an "any" search of the bootstrap code takes a buffer whatever it reports, so
// without this a failed piece in the middle of a write would pass unseen.
struct Issued {
    bool buffer[kBuffers];
};

// A ready buffer for the next command of an operation; below 0 when none came, or when the
// buffer reports an error for a command of this operation.
int NextReadyRam(FlashEngine* engine, Issued& issued) {
    uint8_t status = 0;
    int b = WaitReadyRam(engine, kAnyRam, &status);
    if (b < 0) return b;
    if (ErrorOf(status) == 0) return b;
    if (RamState(engine).code == RamCode::MaskRom || issued.buffer[b]) {
        ReportRamError(RamState(engine), b, ErrorOf(status));
        return -ErrorOf(status);
    }
    return b;  // an error left from before this operation: the bootstrap code's buffer is free
}

// The end of an operation: every buffer it used came back ready without an error.
int FinishIssued(FlashEngine* engine, const Issued& issued) {
    for (int b = 0; b < kBuffers; ++b) {
        if (issued.buffer[b] && GetReadyRam(engine, b) != b) return 0;
    }
    return 1;
}

void PutCommandBlock(uint8_t* block, uint32_t addr, uint32_t size, uint8_t command) {
    block[0] = static_cast<uint8_t>(addr >> 16);
    block[1] = static_cast<uint8_t>(addr >> 8);
    block[2] = static_cast<uint8_t>(addr);
    block[3] = static_cast<uint8_t>(size >> 16);
    block[4] = static_cast<uint8_t>(size >> 8);
    block[5] = static_cast<uint8_t>(size);
    block[6] = 0;
    block[7] = command;
}

// Collects a pending read of buffer b into its destination.
int CollectRead(FlashEngine* engine, int b) {
    RamBufferState& s = RamState(engine);
    RamPendingRead& p = s.pending[b];
    if (!p.dest) return 1;
    int ok = ReadRegs(engine->conn, DataAddress(s, b), p.dest, static_cast<int32_t>(p.len));
    p = {};
    return ok;
}

int ReadPieces(FlashEngine* engine, uint32_t addr, uint8_t* buf, uint32_t len) {
    RamBufferState& s = RamState(engine);
    Issued issued{};
    for (uint32_t requested = 0; requested < len;) {
        int b = NextReadyRam(engine, issued);
        if (b < 0) return 0;
        if (!CollectRead(engine, b)) return 0;
        uint32_t piece = len - requested < kRamPiece ? len - requested : kRamPiece;
        if (!WriteRamCommand(engine, b, addr + requested, piece, kRamCmdRead)) return 0;
        issued.buffer[b] = true;
        s.pending[b] = {buf + requested, piece};
        requested += piece;
    }
    // The reads still in flight are waited for each on its own buffer: an "any" search finds the
    // idle buffer ready every time, so a read that never finishes (its command lost on the way)
    // would be waited for without end.
    for (int b = 0; b < kBuffers; ++b) {
        if (!s.pending[b].dest) continue;
        if (GetReadyRam(engine, b) != b || !CollectRead(engine, b)) return 0;
    }
    return 1;
}

// One piece into buffer b's data area and its program command. The bootstrap code programs a
// whole 128-byte page from the data area whatever the piece's size: a short last piece goes out
// padded with erased bytes, never with what the area held from the piece before.
int WritePiece(FlashEngine* engine, int b, uint32_t addr, const uint8_t* piece, uint32_t len) {
    RamBufferState& s = RamState(engine);
    uint8_t page[kRamPiece];
    const uint8_t* data = piece;
    uint32_t sent = len;
    if (s.code == RamCode::Bootstrap && len < kRamPiece) {
        for (uint32_t i = 0; i < kRamPiece; ++i)
            page[i] = i < len ? piece[i] : 0xFF;
        data = page;
        sent = kRamPiece;
    }
    if (!WriteRegs(engine->conn, DataAddress(s, b), data, static_cast<int32_t>(sent))) return 0;
    if (s.code == RamCode::Bootstrap)
        return WriteRamCommand(engine, b, addr, kRamPiece, kRamCmdPageProgram);
    return WriteRamCommand(engine, b, addr, len, kRamCmdProgram);
}

}  // namespace

RamBufferState& RamState(FlashEngine* engine) {
    return *static_cast<RamBufferState*>(engine->state);
}

const char* RamErrorText(RamCode code, int error) {
    if (error < 0 || error >= kErrorTextCount) return "Unknown error";
    if (code == RamCode::MaskRom && (error == kErrNoHeader || error == kErrChecksum))
        return "Unknown error";
    return kErrorTexts[error];
}

int GetReadyRam(FlashEngine* engine, int which) {
    uint8_t status = 0;
    int b = WaitReadyRam(engine, which, &status);
    if (b < 0 || ErrorOf(status) == 0) return b;
    RamBufferState& s = RamState(engine);
    if (s.code == RamCode::Bootstrap && which == kAnyRam) return b;
    ReportRamError(s, b, ErrorOf(status));
    return -ErrorOf(status);
}

// The status is cleared on its own before the block goes out, which clears it again: left showing
// the buffer's last command ready (the block's clear lost on the way, or the block sent to the
// other buffer by a garbled address byte), it would be taken for the end of this command.
int WriteRamCommand(FlashEngine* engine, int b, uint32_t addr, uint32_t size, uint8_t command) {
    RamBufferState& s = RamState(engine);
    const uint8_t clear = 0;
    if (!WriteRegs(engine->conn, StatusAddress(s, b), &clear, 1)) return 0;
    uint8_t block[8];
    PutCommandBlock(block, addr, size, command);
    return WriteRegs(engine->conn, s.commandBase + kBufferStep * b, block, sizeof block);
}

int RamSectorErase(FlashEngine* engine, uint32_t first, uint32_t count) {
    uint32_t size = RamSectorSize(engine);
    if (size == 0) return 0;  // every sector number would name address 0
    Issued issued{};
    for (uint32_t i = 0; i < count; ++i) {
        int b = NextReadyRam(engine, issued);
        if (b < 0) return 0;
        if (!WriteRamCommand(engine, b, (first + i) * size, size, kRamCmdSectorErase)) return 0;
        issued.buffer[b] = true;
    }
    return FinishIssued(engine, issued);
}

// Two reads in flight, one a buffer, collected in whatever order the buffers become ready. A
// read whose buffer reports an error fails: its data area holds no flash contents.
int RamRead(FlashEngine* engine, uint32_t addr, uint8_t* buf, uint32_t len) {
    RamBufferState& s = RamState(engine);
    int ok = ReadPieces(engine, addr, buf, len);
    s.pending[0] = {};
    s.pending[1] = {};
    return ok;
}

int RamWrite(FlashEngine* engine, uint32_t addr, const uint8_t* buf, uint32_t len) {
    Issued issued{};
    for (uint32_t done = 0; done < len; done += kRamPiece) {
        uint32_t piece = len - done < kRamPiece ? len - done : kRamPiece;
        int b = NextReadyRam(engine, issued);
        if (b < 0) return 0;
        if (!WritePiece(engine, b, addr + done, buf + done, piece)) return 0;
        issued.buffer[b] = true;
    }
    return FinishIssued(engine, issued);
}

void FillRamOperations(FlashEngine* engine, void (*destroy)(FlashEngine*),
                       int (*chipErase)(FlashEngine*)) {
    engine->destroy = destroy;
    engine->chipErase = chipErase;
    engine->sectorErase = RamSectorErase;
    engine->read = RamRead;
    engine->write = RamWrite;
    engine->flashSize = RamFlashSize;
    engine->sectorSize = RamSectorSize;
}

uint32_t RamFlashSize(FlashEngine* engine) {
    return IsEbdFlashChip(engine->conn) ? engine->conn->map.efSize : 0;
}

uint32_t RamSectorSize(FlashEngine* engine) {
    return engine->conn->map.efPageStride;
}
