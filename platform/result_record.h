// The result record of a run: what the program was, what board it found, what it was asked to do
// and how that ended, kept as the run learns it and written at the end as one line of JSON to the
// file ECTOOLS_RESULT names (result_file.h), for a line controller to read. The programs fill it
// as they go; a field the run never reached stays out of the line. Everything lives in fixed
// space, so filling it cannot fail: a text longer than its room is cut.
//
// The line's form is the schema's, schemas/result-record.schema.json.
#pragma once

#include <cstddef>
#include <cstdint>

namespace record {

enum class Operation : uint8_t {
    Identify,  // what is on the board, touching nothing
    Erase,
    Update,
    Verify,
    Dump,      // zelflash's dump, gorvi's download
    Script,    // kavrin's /sh
    Save,      // kavrin's /s
    Console,   // kavrin's interactive console
    Help,
    Version,
};

enum class RegionKind : uint8_t { Write, Verify, Dump };

// The end of a region that runs to the last byte of the flash, until the flash size is known.
constexpr uint32_t kToFlashEnd = 0xFFFFFFFF;

// Back to an empty record; `program` and `version` are kept as given (constant texts).
void Begin(const char* program, const char* version);

// ---- The board as identified ------------------------------------------------------------------
void SetChip(uint16_t chipId, uint8_t revision, const char* family);
void SetFlashPart(const char* part, uint32_t id);
// The flash the engine works on: its size and the engine's kind ("spi", "ebd", "mask", "bsc").
void SetFlash(uint32_t size, const char* engine);
// gorvi's eflash: the identification bytes as read, and the size told from the chip.
void SetEflashId(const uint8_t (&id)[4]);
void SetEflashSize(uint32_t size);

// ---- The job ----------------------------------------------------------------------------------
void AddOperation(Operation op);
void AddRegion(RegionKind kind, uint32_t start, uint32_t end, const char* path);
void AddProtected(uint32_t start, uint32_t end);
// An image file the job writes or compares with: its size and the 16-bit sum of its bytes (the
// checksum zelflash prints) are read from the file now; a file that cannot be read gets neither.
void AddImage(const char* path);
// kavrin's script and save files.
void SetScript(const char* path);
void SetSave(const char* path);
// Regions that run to the flash's end get their last address.
void ResolveFlashEnd(uint32_t flashSize);

// ---- Bench mode -------------------------------------------------------------------------------
void SetBench(uint64_t predictedUs, uint64_t portOperations);

// ---- The output -------------------------------------------------------------------------------
// Every text the program prints passes here (platform output), so that a failed run's record
// holds the first line it printed that is not part of its ordinary output: the line where the
// failure was detected. Text printed while a NormalOutput lives (banners, help, progress, the
// screens) is not taken for it.
void NoteOutput(const char* text, size_t len);

class NormalOutput {
  public:
    NormalOutput();
    ~NormalOutput();
    NormalOutput(const NormalOutput&) = delete;
    NormalOutput& operator=(const NormalOutput&) = delete;
};

// ---- The line ---------------------------------------------------------------------------------
// The record as one line of JSON with its line feed, for the run's `status`, `startText` (the
// start time as "YYYY-MM-DDTHH:MM:SS") and `elapsedMs`; the length, or 0 when it does not fit
// in `cap`.
size_t Build(char* out, size_t cap, int status, const char* startText, uint32_t elapsedMs);

}  // namespace record
