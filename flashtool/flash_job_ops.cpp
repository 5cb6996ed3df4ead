#include "flashtool/flash_job_ops.h"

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

int Write(JobContext* ctx, uint32_t addr, uint8_t* buf, uint32_t len) {
    FlashEngine* e = ctx->engine;
    if (e->write(e, addr, buf, len)) return 1;
    ReportError("Failed to write flash\n");
    return 0;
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

}  // namespace

JobOps JobOpsFor(const FlashEngine* engine) {
    (void)engine;
    JobOps ops{};
    ops.close = Close;
    ops.chipErase = ChipErase;
    ops.sectorErase = SectorErase;
    ops.read = Read;
    ops.write = Write;
    ops.flashSize = FlashSize;
    ops.sectorSize = SectorSize;
    ops.reserved = Reserved;
    // The bootstrap code's checksum check (verifyAll) and the fixed-code UPM hooks (beforeOp,
    // afterOp) come with those engines and modes.
    return ops;
}
