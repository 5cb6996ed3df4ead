#include "flashtool/flash_job_ops.h"

#include "flashtool/fixed_code_upm.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

// The bootstrap code lives in the first 4 KiB of the flash.
constexpr uint32_t kBootstrapCodeEnd = 0xFFF;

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

// The bootstrap code erases as it programs.
int SectorErase(JobContext* ctx, uint32_t first, uint32_t count) {
    FlashEngine* e = ctx->engine;
    if (IsBootstrapEngine(e)) return 1;
    if (e->sectorErase(e, first, count)) return 1;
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

// With /fix the image's own UPM word never reaches the flash during an update: the chunk that
// covers it is written with 0xAAAA there, and the chunk's data is put back afterwards.
int Write(JobContext* ctx, uint32_t addr, uint8_t* buf, uint32_t len) {
    int32_t at = ctx->fixUpm ? UpmOffsetIn(addr, len) : -1;
    if (at < 0) return EngineWrite(ctx->engine, addr, buf, len);
    const uint8_t low = buf[at];
    const uint8_t high = static_cast<uint32_t>(at) + 1 < len ? buf[at + 1] : 0;
    PutWord(buf, at, len, kUpmInProgress);
    int ok = EngineWrite(ctx->engine, addr, buf, len);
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
