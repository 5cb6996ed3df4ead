#include "flashtool/flash_job_ops.h"

#include "flashtool/fixed_code_upm.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

void Close(JobContext* ctx) {
    plat::HeapFree(ctx);
}

int ChipErase(JobContext* ctx) {
    FlashEngine* e = ctx->engine;
    if (IsBootstrapEngine(e)) {
        ReportError("Chip-erase not supported when using bootstrap code\n");
        return 0;
    }
    if (e->chipErase(e)) return 1;
    ReportError("Failed to chip-erase\n");
    return 0;
}

// With /fix the sector that holds the UPM word goes last, and the write programs the word's page
// first: an erased word reads 0xFFFF, "done", so it stays erased only for its own erase.
int EraseSectors(JobContext* ctx, uint32_t first, uint32_t count) {
    FlashEngine* e = ctx->engine;
    uint32_t k = kUpmOffset / e->sectorSize(e);
    if (!ctx->fixUpm || count == 0 || k < first || k - first >= count - 1) {
        return e->sectorErase(e, first, count);
    }
    return e->sectorErase(e, k + 1, first + count - k - 1) &&
           e->sectorErase(e, first, k + 1 - first);
}

// The bootstrap code erases as it programs.
int SectorErase(JobContext* ctx, uint32_t first, uint32_t count) {
    if (IsBootstrapEngine(ctx->engine)) return 1;
    if (EraseSectors(ctx, first, count)) return 1;
    ReportError("Failed to sector-erase\n");
    return 0;
}

int Read(JobContext* ctx, uint32_t addr, uint8_t* buf, uint32_t len) {
    FlashEngine* e = ctx->engine;
    if (e->read(e, addr, buf, len)) return 1;
    ReportError("Failed to read flash\n");
    return 0;
}

int EngineWrite(FlashEngine* e, uint32_t addr, uint8_t* buf, uint32_t len) {
    if (e->write(e, addr, buf, len)) return 1;
    ReportError("Failed to write flash\n");
    return 0;
}

void PutWord(uint8_t* buf, int32_t at, uint32_t len, uint16_t value) {
    buf[at] = static_cast<uint8_t>(value);
    if (static_cast<uint32_t>(at) + 1 < len) buf[at + 1] = static_cast<uint8_t>(value >> 8);
}

// 0xF80 is a multiple of 128: the word starts a page of the embedded flash (and the second half of
// an SPI flash's 256-byte page). The chunk goes from there to its end first, then the bytes
// before it.
static_assert(kUpmOffset % 128 == 0);

int WriteWordFirst(FlashEngine* e, uint32_t addr, uint8_t* buf, uint32_t len, uint32_t at) {
    return EngineWrite(e, addr + at, buf + at, len - at) &&
           (at == 0 || EngineWrite(e, addr, buf, at));
}

// With /fix the image's own UPM word never reaches the flash during an update: the chunk that
// covers it is written with 0xAAAA there, the word's page first, and the chunk's data is put back
// afterwards.
int Write(JobContext* ctx, uint32_t addr, uint8_t* buf, uint32_t len) {
    int32_t at = ctx->fixUpm ? UpmOffsetIn(addr, len) : -1;
    if (at < 0) return EngineWrite(ctx->engine, addr, buf, len);
    const uint8_t low = buf[at];
    const uint8_t high = static_cast<uint32_t>(at) + 1 < len ? buf[at + 1] : 0;
    PutWord(buf, at, len, kUpmInProgress);
    int ok = WriteWordFirst(ctx->engine, addr, buf, len, static_cast<uint32_t>(at));
    PutWord(buf, at, len, static_cast<uint16_t>(low | high << 8));
    return ok;
}

uint32_t FlashSize(JobContext* ctx) {
    return ctx->engine->flashSize(ctx->engine);
}

uint32_t SectorSize(JobContext* ctx) {
    return ctx->engine->sectorSize(ctx->engine);
}

bool Reserved(JobContext* ctx, uint32_t addr) {
    return IsBootstrapEngine(ctx->engine) && addr <= kBootstrapCodeEnd;
}

// The bootstrap code's check of the image's checksum says itself why it failed.
int VerifyAll(JobContext* ctx) {
    return BscVerifyChecksum(ctx->engine);
}

int UpmBefore(JobContext* ctx, int op) {
    return op == kOpUpdate ? SetFixedCodeUpm(ctx->engine, kUpmInProgress) : 1;
}

// A failed update leaves the word at 0xAAAA.
int UpmAfter(JobContext* ctx, int op, int ok) {
    if (op != kOpUpdate || !ok) return ok;
    return SetFixedCodeUpm(ctx->engine, kUpmDone);
}

}  // namespace

void InstallUpmHooks(JobOps* ops) {
    ops->beforeOp = UpmBefore;
    ops->afterOp = UpmAfter;
}

JobOps JobOpsFor(const FlashEngine* engine) {
    JobOps ops{};
    ops.close = Close;
    ops.chipErase = ChipErase;
    ops.sectorErase = SectorErase;
    ops.read = Read;
    ops.write = Write;
    ops.flashSize = FlashSize;
    ops.sectorSize = SectorSize;
    ops.reserved = Reserved;
    if (IsBootstrapEngine(engine)) ops.verifyAll = VerifyAll;
    return ops;
}
