#include "flashtool/fixed_code_upm.h"

#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

uint16_t WordAt(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t len) {
    for (uint32_t i = 0; i < len; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

constexpr uint8_t kErasedByte = 0xFF;

// Programming alone turns the word into `want` when each of its bytes is erased or holds its
// part of `want` already: then only the erased ones are programmed, and a byte that holds data
// is never programmed again (embedded flash does not take that). The bootstrap code programs
// whole pages from its buffer, erasing each first, so it keeps the rewrite of the sector.
bool ProgramsAlone(const FlashEngine* e, const uint8_t* word, const uint8_t* want) {
    if (IsBootstrapEngine(e)) return false;
    for (int i = 0; i < 2; ++i) {
        if (word[i] != want[i] && word[i] != kErasedByte) return false;
    }
    return true;
}

// The word's erased bytes, programmed without an erase: an erased sector reads 0xFFFF, "done",
// so leaving it out keeps the word from saying "done" over a sector not yet written back.
int ProgramWord(FlashEngine* e, const uint8_t* word, const uint8_t* want) {
    uint32_t first = word[0] == want[0] ? 1 : 0;
    uint32_t last = word[1] == want[1] ? 0 : 1;
    return e->write(e, kUpmOffset + first, want + first, last - first + 1);
}

int EraseAndWrite(FlashEngine* e, uint32_t k, uint32_t base, const uint8_t* sector, uint32_t size) {
    return e->sectorErase(e, k, 1) && e->write(e, base, sector, size);
}

// The sector's bytes are in `sector`; `check` is as large, for the read-back.
int RewriteSector(FlashEngine* e, uint16_t value, uint8_t* sector, uint8_t* check) {
    uint32_t size = e->sectorSize(e);
    uint32_t k = kUpmOffset / size;
    uint32_t base = k * size;
    if (!e->read(e, base, sector, size)) {
        ReportError("Failed to read fixed-code UPM.\n");
        return 0;
    }
    uint8_t* word = sector + (kUpmOffset - base);
    if (WordAt(word) == value) return 1;
    const uint8_t had[2] = {word[0], word[1]};
    word[0] = static_cast<uint8_t>(value);
    word[1] = static_cast<uint8_t>(value >> 8);
    int written = ProgramsAlone(e, had, word) ? ProgramWord(e, had, word)
                                              : EraseAndWrite(e, k, base, sector, size);
    if (!written) {
        ReportError("Failed to erase/write fixed-code UPM.\n");
        return 0;
    }
    if (!e->read(e, base, check, size)) {
        ReportError("Failed to read fixed-code UPM.\n");
        return 0;
    }
    if (SameBytes(sector, check, size)) return 1;
    ReportError("Failed to set fixed-code UPM to %04X.\n", value);
    return 0;
}

}  // namespace

int SetFixedCodeUpm(FlashEngine* engine, uint16_t value) {
    // A size below 2 is refused before the modulo, so 0 is never a divisor. RewriteSector relies
    // on these checks to keep both bytes of the word inside its buffer.
    uint32_t size = engine->sectorSize(engine);
    // The word must lie inside one sector of the flash.
    if (size < 2 || kUpmOffset + 2 > engine->flashSize(engine) ||
        kUpmOffset % size == size - 1) {
        ReportError("Failed to read fixed-code UPM.\n");
        return 0;
    }
    auto* sector = static_cast<uint8_t*>(plat::HeapAlloc(size));
    auto* check = static_cast<uint8_t*>(plat::HeapAlloc(size));
    int ok = 0;
    if (sector && check) {
        ok = RewriteSector(engine, value, sector, check);
    } else {
        ReportError("Failed to alloc memory.\n");
    }
    plat::HeapFree(check);
    plat::HeapFree(sector);
    return ok;
}

int32_t UpmOffsetIn(uint32_t addr, uint32_t len) {
    // The first test keeps the subtraction from wrapping. A chunk at 0xC00 of 0x400 bytes gives
    // 0x380; one of 0x380 bytes ends just before the word and gives -1.
    if (addr > kUpmOffset || kUpmOffset - addr >= len) return -1;
    return static_cast<int32_t>(kUpmOffset - addr);
}
