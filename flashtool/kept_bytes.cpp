// The bytes of partly covered sectors an update keeps.
#include "flashtool/kept_bytes.h"

#include "flashtool/flash_job.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

// A run of kept bytes: [first, first + len).
struct Run {
    uint32_t first;
    uint32_t len;
};

// The sector at `base` as [base, end), cut at the end of the flash.
uint32_t SectorEnd(FlashJob* job, uint32_t base) {
    uint32_t size = job->ops.flashSize(job->ctx);
    uint32_t s = job->ops.sectorSize(job->ctx);
    return size - base < s ? size : base + s;
}

// The next run of kept bytes from `*at` up to `end`; false when there is none.
bool NextKeptRun(const KeptBytes& kept, uint32_t* at, uint32_t end, Run* run) {
    while (*at < end && !IsKept(kept, *at))
        ++*at;
    if (*at == end) return false;
    run->first = *at;
    while (*at < end && IsKept(kept, *at))
        ++*at;
    run->len = *at - run->first;
    return true;
}

bool HasKeptBytes(const KeptBytes& kept, uint32_t base, uint32_t end) {
    Run run{};
    return NextKeptRun(kept, &base, end, &run);
}

unsigned long UL(uint32_t v) {
    return v;
}

int CompareSector(FlashJob* job, const KeptSector& k) {
    uint32_t end = SectorEnd(job, k.base);
    uint32_t at = k.base;
    Run run{};
    while (NextKeptRun(job->kept, &at, end, &run)) {
        if (!job->ops.read(job->ctx, run.first, job->readBack, run.len)) return 0;
        const uint8_t* old = k.old + (run.first - k.base);
        for (uint32_t i = 0; i < run.len; ++i) {
            if (job->readBack[i] == old[i]) continue;
            ReportError("Data mismatch at offset 0x%lX, expect: 0x%02X, got: 0x%02X.\n",
                        UL(run.first + i), old[i], job->readBack[i]);
            return 0;
        }
    }
    return 1;
}

}  // namespace

bool IsKept(const KeptBytes& kept, uint32_t addr) {
    const WriteExtents& e = kept.extents;
    for (int i = 0; i < e.count; ++i) {
        if (e.begin[i] <= addr && addr < e.end[i]) return false;
    }
    return true;
}

void FreeKeptBytes(KeptBytes* kept) {
    for (int i = 0; i < kept->count; ++i)
        plat::HeapFree(kept->sectors[i].old);
    kept->count = 0;
}

void ResetKeptBytes(KeptBytes* kept, const WriteExtents& extents) {
    FreeKeptBytes(kept);
    kept->extents = extents;
}

int SaveKeptSector(FlashJob* job, uint32_t base, uint8_t* sectorBytes, bool* saved) {
    KeptBytes& kept = job->kept;
    uint32_t end = SectorEnd(job, base);
    *saved = false;
    if (!HasKeptBytes(kept, base, end)) return 1;
    auto* old =
        kept.count < kMaxKeptSectors ? static_cast<uint8_t*>(plat::HeapAlloc(end - base)) : nullptr;
    if (!old) {
        ReportError("Failed to alloc memory.\n");
        return 0;
    }
    kept.sectors[kept.count++] = {base, old};
    uint32_t at = base;
    Run run{};
    while (NextKeptRun(kept, &at, end, &run)) {
        uint32_t offset = run.first - base;
        if (!job->ops.read(job->ctx, run.first, old + offset, run.len)) return 0;
        for (uint32_t i = 0; i < run.len; ++i)
            sectorBytes[offset + i] = old[offset + i];
    }
    *saved = true;
    return 1;
}

int CompareKeptBytes(FlashJob* job) {
    for (int i = 0; i < job->kept.count; ++i) {
        if (!CompareSector(job, job->kept.sectors[i])) return 0;
    }
    return 1;
}
