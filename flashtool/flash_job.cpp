// The job: regions, the chunker and the operations of one pass, looped.
#include "flashtool/flash_job.h"

#include "flashtool/flash_job_ops.h"
#include "flashtool/normal_code_image.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"
#include "platform/result_record.h"

namespace {

constexpr uint8_t kErasedByte = 0xFF;

// Messages print 32-bit values with %lX.
unsigned long UL(uint32_t v) {
    return v;
}

char* CopyOf(const char* text) {
    size_t len = plat::TextLength(text);
    char* copy = static_cast<char*>(plat::HeapAlloc(len + 1));
    if (copy) plat::CopyText(copy, len + 1, text);
    return copy;
}

uint32_t FlashSize(FlashJob* job) {
    return job->ops.flashSize(job->ctx);
}

uint32_t SectorSize(FlashJob* job) {
    return job->ops.sectorSize(job->ctx);
}

bool FileLength(const char* path, uint32_t* length) {
    plat::File* file = plat::FileOpen(path, plat::FileMode::Read);
    if (!file) return false;
    uint64_t size = 0;
    bool ok = plat::FileSize(file, &size);
    plat::FileClose(file);
    if (!ok) return false;
    *length = size > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<uint32_t>(size);
    return true;
}

uint32_t RegionSize(const FlashRegion& r) {
    return r.end - r.start + 1;
}

// Bytes an update or verify of the region handles: the region, or the file if it is shorter.
uint32_t RegionBytes(const FlashRegion& r, bool fromFile) {
    uint32_t size = RegionSize(r);
    if (!fromFile) return size;
    uint32_t length = 0;
    if (!FileLength(r.path, &length)) return 0;
    return length < size ? length : size;
}

uint32_t ListTotal(const RegionList& list, bool fromFile) {
    uint32_t total = 0;
    for (int i = 0; i < list.count; ++i) {
        total += RegionBytes(list.regions[i], fromFile);
    }
    return total;
}

// ---- Progress --------------------------------------------------------------------------------

void StartOp(FlashJob* job, int op, uint32_t total) {
    job->total = total;
    job->done = 0;
    if (job->label) job->label(job->callbackCtx, op);
}

// A total of 0 counts as complete, so the bar is drawn whole rather than divided by zero.
void AddProgress(FlashJob* job, uint32_t n) {
    job->done += n;
    uint64_t percent = job->total ? uint64_t{job->done} * 100 / job->total : 100;
    if (percent > 100) percent = 100;
    if (job->progress) job->progress(job->callbackCtx, static_cast<uint32_t>(percent));
}

// True when the run is to stop here: the user asked for it or an interrupt arrived.
bool ShouldStop(FlashJob* job) {
    if (!job->abort && job->stopRequested && job->stopRequested(job->callbackCtx)) job->abort = 1;
    return job->abort != 0;
}

// What a stop left undone: the range of the region it did not reach, by what was to be done.
void ReportStopped(uint32_t from, uint32_t to, const char* undone) {
    ReportError("Stopped: flash 0x%lX~0x%lX was not %s.\n", UL(from), UL(to), undone);
}

void ReportUnwritten(uint32_t from, uint32_t to) {
    ReportStopped(from, to, "written");
}

int RunBefore(FlashJob* job, int op) {
    return job->ops.beforeOp ? job->ops.beforeOp(job->ctx, op) : 1;
}

int RunAfter(FlashJob* job, int op, int ok) {
    return job->ops.afterOp ? job->ops.afterOp(job->ctx, op, ok) : ok;
}

bool Protected(FlashJob* job, uint32_t addr) {
    for (int i = 0; i < job->protect.count; ++i) {
        const FlashRegion& p = job->protect.regions[i];
        if (p.start <= addr && addr <= p.end) return true;
    }
    return job->ops.reserved && job->ops.reserved(job->ctx, addr);
}

// Protected blocks and the reserved area cover whole sectors, so a sector's ends tell.
bool SectorProtected(FlashJob* job, uint32_t addr) {
    uint32_t s = SectorSize(job);
    uint32_t base = addr - addr % s;
    return Protected(job, base) || Protected(job, base + (s - 1));
}

// From `addr` to the end of its sector, or fewer where fewer bytes remain.
uint32_t SectorStep(uint32_t s, uint32_t addr, uint32_t remaining) {
    uint32_t toEnd = s - addr % s;
    return remaining < toEnd ? remaining : toEnd;
}

// ---- Sector erases of one update -------------------------------------------------------------

// Which sectors this update has erased, so that every sector a chunk touches is erased exactly
// once before anything is written into it: a chunk that does not start on a sector boundary
// shares its first and last sectors with its neighbours.
struct EraseMap {
    uint8_t* bits;
    uint32_t sectors;
};

bool Erased(const EraseMap& map, uint32_t sector) {
    return map.bits[sector / 8] & (1u << (sector % 8));
}

void MarkErased(EraseMap& map, uint32_t sector) {
    map.bits[sector / 8] = static_cast<uint8_t>(map.bits[sector / 8] | (1u << (sector % 8)));
}

// Erases the sectors of [addr, addr + len) not yet erased, in runs.
int EraseChunk(FlashJob* job, EraseMap& map, uint32_t addr, uint32_t len) {
    uint32_t s = SectorSize(job);
    uint32_t first = addr / s;
    uint32_t last = (addr + len - 1) / s;
    for (uint32_t sector = first; sector <= last;) {
        if (Erased(map, sector)) {
            ++sector;
            continue;
        }
        uint32_t run = sector;
        while (run <= last && !Erased(map, run)) {
            MarkErased(map, run);
            ++run;
        }
        if (!job->ops.sectorErase(job->ctx, sector, run - sector)) return 0;
        sector = run;
    }
    return 1;
}

// ---- Update and verify -------------------------------------------------------------------------

struct RegionFile {
    plat::File* file;
    const char* path;
};

bool ReadChunk(RegionFile& f, uint32_t skipped, uint64_t* position, uint8_t* buf, uint32_t len) {
    *position += skipped;
    if (skipped && !plat::FileSeek(f.file, *position)) {
        ReportError("Failed to read %s.\n", f.path);
        return false;
    }
    if (plat::FileRead(f.file, buf, len) != len) {
        ReportError("Failed to read %s.\n", f.path);
        return false;
    }
    *position += len;
    return true;
}

// The data buffer holds a chunk's sectors whole: the chunk's bytes sit at their place in them.
uint8_t* ChunkBytes(FlashJob* job, const Chunk& c) {
    return job->data + c.addr % SectorSize(job);
}

int CompareChunk(FlashJob* job, const Chunk& c) {
    if (!job->ops.read(job->ctx, c.addr, job->readBack, c.len)) return 0;
    const uint8_t* expected = ChunkBytes(job, c);
    for (uint32_t i = 0; i < c.len; ++i) {
        if (job->readBack[i] == expected[i]) continue;
        ReportError("Data mismatch at offset 0x%lX, expect: 0x%02X, got: 0x%02X.\n", UL(c.addr + i),
                    expected[i], job->readBack[i]);
        return 0;
    }
    return 1;
}

// The chunk's sectors, [first, last] by address, and which of the two end sectors this chunk
// erases in part: their kept bytes go out with the chunk's.
struct ChunkSectors {
    uint32_t first;
    uint32_t last;
    bool keepFirst;
    bool keepLast;
};

bool InChunk(const Chunk& c, uint32_t addr) {
    return c.addr <= addr && addr - c.addr < c.len;
}

// A byte the chunk's write takes: the chunk's own, and the kept bytes of the sectors it erased.
bool WrittenWith(FlashJob* job, const Chunk& c, const ChunkSectors& cs, uint32_t addr) {
    if (InChunk(c, addr)) return true;
    uint32_t base = addr - addr % SectorSize(job);
    bool keeps = (base == cs.first && cs.keepFirst) || (base == cs.last && cs.keepLast);
    return keeps && IsKept(job->kept, addr);
}

// A run's end without the erased bytes it would only write back: the erase left them so. (Its
// start stays: an engine may program only from the start of a page.)
uint32_t TrimmedEnd(FlashJob* job, const Chunk& c, uint32_t base, uint32_t run, uint32_t end) {
    while (end > run && !InChunk(c, end - 1) && job->data[end - 1 - base] == kErasedByte)
        --end;
    return end;
}

// Writes the bytes the chunk's write takes from its sectors, in runs: one run when the chunk's
// sectors hold nothing of another region.
int WriteChunkSectors(FlashJob* job, const Chunk& c, const ChunkSectors& cs) {
    uint32_t end = cs.last + SectorSize(job);
    if (end > FlashSize(job) || end < cs.last) end = FlashSize(job);
    for (uint32_t at = cs.first; at < end;) {
        if (!WrittenWith(job, c, cs, at)) {
            ++at;
            continue;
        }
        uint32_t run = at;
        while (at < end && WrittenWith(job, c, cs, at))
            ++at;
        uint32_t runEnd = TrimmedEnd(job, c, cs.first, run, at);
        if (runEnd == run) continue;
        if (!job->ops.write(job->ctx, run, job->data + (run - cs.first), runEnd - run)) return 0;
    }
    return 1;
}

// Before its sectors are erased, the kept bytes of the first and last of them, where this chunk
// erases them in part.
int SaveChunkKept(FlashJob* job, EraseMap& map, ChunkSectors& cs) {
    uint32_t s = SectorSize(job);
    if (!Erased(map, cs.first / s) && !SaveKeptSector(job, cs.first, job->data, &cs.keepFirst))
        return 0;
    if (cs.last == cs.first || Erased(map, cs.last / s)) return 1;
    return SaveKeptSector(job, cs.last, job->data + (cs.last - cs.first), &cs.keepLast);
}

// A stop between the erase and the write is taken only where no kept bytes wait to be written
// back: they exist nowhere but in the buffer.
int WriteChunk(FlashJob* job, EraseMap& map, const Chunk& c, const FlashRegion& r) {
    uint32_t s = SectorSize(job);
    ChunkSectors cs{c.addr - c.addr % s, (c.addr + c.len - 1) / s * s, false, false};
    if (!job->erased) {
        if (!SaveChunkKept(job, map, cs)) return 0;
        if (!EraseChunk(job, map, c.addr, c.len)) return 0;
    }
    if (!cs.keepFirst && !cs.keepLast && ShouldStop(job)) {
        ReportUnwritten(c.addr, r.end);
        return 0;
    }
    return WriteChunkSectors(job, c, cs);
}

// One region of an update (`map` set) or a verify (`map` null).
int RunRegion(FlashJob* job, const FlashRegion& r, EraseMap* map) {
    RegionFile f{plat::FileOpen(r.path, plat::FileMode::Read), r.path};
    if (!f.file) {
        ReportError("Failed to open %s.\n", r.path);
        return 0;
    }
    uint32_t addr = r.start;
    uint32_t remaining = RegionBytes(r, true);
    uint64_t position = 0;
    Chunk c{};
    int ok = 1;
    while (ok && NextChunk(job, &addr, &remaining, &c)) {
        ok = ReadChunk(f, c.skipped, &position, ChunkBytes(job, c), c.len) &&
             (map ? WriteChunk(job, *map, c, r) : CompareChunk(job, c));
        if (!ok) break;
        AddProgress(job, c.len + c.skipped);
        // A stop after the region's last chunk is seen at the next poll: this region is done.
        if (!remaining || !ShouldStop(job)) continue;
        ReportStopped(addr, r.end, map ? "written" : "verified");
        ok = 0;
    }
    // Protected bytes at the region's end still count towards the progress.
    if (ok) AddProgress(job, c.skipped);
    plat::FileClose(f.file);
    return ok && remaining == 0;
}

WriteExtents WriteExtentsOf(const RegionList& writes) {
    WriteExtents e{};
    for (int i = 0; i < writes.count; ++i) {
        const FlashRegion& r = writes.regions[i];
        e.begin[i] = r.start;
        e.end[i] = r.start + RegionBytes(r, true);
    }
    e.count = writes.count;
    return e;
}

int UpdateRegions(FlashJob* job) {
    uint32_t sectors = FlashSize(job) / SectorSize(job) + 1;
    EraseMap map{static_cast<uint8_t*>(plat::HeapAlloc(sectors / 8 + 1)), sectors};
    if (!map.bits) {
        ReportError("Failed to alloc memory.\n");
        return 0;
    }
    for (uint32_t i = 0; i < sectors / 8 + 1; ++i) {
        map.bits[i] = 0;
    }
    ResetKeptBytes(&job->kept, WriteExtentsOf(job->writes));
    int ok = 1;
    for (int i = 0; ok && i < job->writes.count; ++i) {
        ok = RunRegion(job, job->writes.regions[i], &map);
    }
    plat::HeapFree(map.bits);
    return ok;
}

// Every region is compared byte by byte, and then, where the engine has one, its own check of
// the whole image: a checksum the flash's image passes says nothing about whether the flash
// holds the file's image.
int VerifyRegions(FlashJob* job) {
    for (int i = 0; i < job->verifies.count; ++i) {
        if (!RunRegion(job, job->verifies.regions[i], nullptr)) return 0;
    }
    if (!CompareKeptBytes(job)) return 0;
    return job->ops.verifyAll ? job->ops.verifyAll(job->ctx) : 1;
}

// ---- Dump ------------------------------------------------------------------------------------

// The dump goes to a new file created under a fresh name beside PATH, which takes the place of
// PATH only once complete: a dump that fails leaves an earlier file of that name as it was,
// never a partial file under the name asked for, and no name someone else placed in the folder
// is written through.
using DumpFile = plat::Replacement;

bool OpenDump(DumpFile& d, const char* path) {
    if (plat::BeginReplacement(&d, path)) return true;
    ReportError("Failed to create %s.\n", path);
    return false;
}

bool CloseDump(DumpFile& d, const char* path, bool complete) {
    if (!complete) {
        plat::AbandonReplacement(&d);
        return false;
    }
    if (plat::CommitReplacement(&d, path)) return true;
    ReportError("Failed to write %s.\n", path);
    return false;
}

int DumpRegion(FlashJob* job, const FlashRegion& r) {
    DumpFile d{};
    if (!OpenDump(d, r.path)) return 0;
    uint32_t addr = r.start;
    uint32_t remaining = RegionSize(r);
    bool ok = true;
    while (ok && remaining) {
        uint32_t piece = remaining < job->bufSize ? remaining : job->bufSize;
        ok = job->ops.read(job->ctx, addr, job->data, piece);
        if (ok && plat::FileWrite(d.file, job->data, piece) != piece) {
            ReportError("Failed to write %s.\n", r.path);
            ok = false;
        }
        if (!ok) break;
        addr += piece;
        remaining -= piece;
        AddProgress(job, piece);
        if (!remaining || !ShouldStop(job)) continue;
        ReportStopped(addr, r.end, "dumped");
        ok = false;
    }
    return CloseDump(d, r.path, ok && remaining == 0);
}

int DumpAll(FlashJob* job) {
    StartOp(job, kOpDump, ListTotal(job->dumps, false));
    if (!RunBefore(job, kOpDump)) return 0;
    int ok = 1;
    for (int i = 0; ok && i < job->dumps.count; ++i) {
        ok = DumpRegion(job, job->dumps.regions[i]);
    }
    return RunAfter(job, kOpDump, ok) && ok;
}

// ---- One pass ----------------------------------------------------------------------------------

int ErasePass(FlashJob* job) {
    if (!RunBefore(job, kOpErase)) return 0;
    StartOp(job, kOpErase, 100);
    int ok = job->ops.chipErase(job->ctx);
    if (ok) AddProgress(job, 100);
    if (!RunAfter(job, kOpErase, ok) || !ok) return 0;
    job->erased = 1;
    return 1;
}

int UpdatePass(FlashJob* job) {
    uint32_t total = ListTotal(job->writes, true);
    if (!RunBefore(job, kOpUpdate)) return 0;
    StartOp(job, kOpUpdate, total);
    int ok = UpdateRegions(job);
    job->erased = 0;
    return RunAfter(job, kOpUpdate, ok) && ok;
}

int VerifyPass(FlashJob* job) {
    uint32_t total = ListTotal(job->verifies, true);
    if (!RunBefore(job, kOpVerify)) return 0;
    StartOp(job, kOpVerify, total);
    int ok = VerifyRegions(job);
    return RunAfter(job, kOpVerify, ok) && ok;
}

int RunPass(FlashJob* job, const FlashOptions* o) {
    if (o->erase && !ErasePass(job)) return 0;
    if (o->write && !UpdatePass(job)) return 0;
    if (o->verify && !VerifyPass(job)) return 0;
    return !o->dump || DumpAll(job);
}

bool IsProtectList(const FlashJob* job, const RegionList* list) {
    return list == &job->protect;
}

bool NeedsFile(const FlashJob* job, const RegionList* list) {
    return list == &job->writes || list == &job->verifies;
}

// Two write regions may not take the same byte from their files: it could hold only one of them.
bool WritesApart(FlashJob* job, uint32_t start, uint32_t end, uint32_t length) {
    if (length == 0) return true;
    uint32_t last = start + (length - 1);
    for (int i = 0; i < job->writes.count; ++i) {
        const FlashRegion& r = job->writes.regions[i];
        uint32_t bytes = RegionBytes(r, true);
        if (bytes == 0 || r.start + (bytes - 1) < start || last < r.start) continue;
        ReportError("Write regions 0x%lX~0x%lX and 0x%lX~0x%lX take the same bytes.\n", UL(r.start),
                    UL(r.end), UL(start), UL(end));
        return false;
    }
    return true;
}

// A protected block covers whole sectors: an erase takes a whole sector, so a block that ends or
// begins inside one could not be kept.
bool ProtectAligned(FlashJob* job, uint32_t start, uint32_t end) {
    uint32_t s = SectorSize(job);
    if (start % s == 0 && (end + 1) % s == 0) return true;
    ReportError("Protected block 0x%lX~0x%lX does not cover whole sectors of 0x%lX bytes.\n",
                UL(start), UL(end), UL(s));
    return false;
}

// A file shorter than its write region is written from the region's start, and the rest of the
// region keeps what the flash holds: the line says how far the update reaches. (An empty file is
// refused with the options.)
void SayShortImage(const char* path, uint32_t start, uint32_t end, uint32_t length) {
    if (silent || length == 0 || length > end - start) return;
    record::NormalOutput normal;
    plat::Printf("Size of %s is 0x%lX: only 0x%lX~0x%lX of region 0x%lX~0x%lX will be written.\n",
                 path, UL(length), UL(start), UL(start + (length - 1)), UL(start), UL(end));
}

}  // namespace

uint32_t JobBufferSize(uint32_t flashSize, uint32_t sectorSize) {
    uint32_t s = sectorSize;
    uint32_t c = s * ((flashSize / 32 + s - 1) / s);
    constexpr uint32_t kSizes[] = {0x10000, 0x8000, 0x4000, 0x2000, 0x1000};
    uint32_t size = c < 0x800 ? c : 0x800;
    for (uint32_t candidate : kSizes) {
        if (c < candidate) continue;
        size = candidate;
        break;
    }
    // Chunks grow by whole sectors, so the buffer holds a whole number of them, at least one.
    if (size < s) return s;
    return size - size % s;
}

FlashJob* CreateFlashJob(FlashEngine* engine) {
    uint32_t flashSize = engine->flashSize(engine);
    uint32_t sectorSize = engine->sectorSize(engine);
    if (flashSize == 0 || sectorSize == 0) {
        ReportError(
            "The flash reports a size of 0x%lX bytes in sectors of 0x%lX bytes; it cannot "
            "be erased or written.\n",
            UL(flashSize), UL(sectorSize));
        return nullptr;
    }
    auto* ctx = static_cast<JobContext*>(plat::HeapAlloc(sizeof(JobContext)));
    auto* job = static_cast<FlashJob*>(plat::HeapAlloc(sizeof(FlashJob)));
    uint32_t bufSize = JobBufferSize(flashSize, sectorSize);
    auto* data = static_cast<uint8_t*>(plat::HeapAlloc(bufSize));
    auto* readBack = static_cast<uint8_t*>(plat::HeapAlloc(bufSize));
    if (!ctx || !job || !data || !readBack) {
        ReportError("Failed to alloc memory.\n");
        plat::HeapFree(readBack);
        plat::HeapFree(data);
        plat::HeapFree(job);
        plat::HeapFree(ctx);
        return nullptr;
    }
    *ctx = {job, engine, 0};
    *job = {};
    job->ctx = ctx;
    job->ops = JobOpsFor(engine);
    job->data = data;
    job->readBack = readBack;
    job->bufSize = bufSize;
    return job;
}

void DestroyFlashJob(FlashJob* job) {
    if (!job) return;
    for (RegionList* list : {&job->protect, &job->writes, &job->verifies, &job->dumps}) {
        for (int i = 0; i < list->count; ++i) {
            plat::HeapFree(list->regions[i].path);
        }
    }
    FreeKeptBytes(&job->kept);
    job->ops.close(job->ctx);
    plat::HeapFree(job->readBack);
    plat::HeapFree(job->data);
    plat::HeapFree(job);
}

int AddRegion(FlashJob* job, RegionList* list, uint32_t start, uint32_t end, const char* path) {
    uint32_t flashSize = FlashSize(job);
    if (end == kRegionToEnd) end = flashSize - 1;
    if (list->count >= kRegionsPerList) {
        ReportError("Too many regions to add new one 0x%lX~0x%lX.\n", UL(start), UL(end));
        return 0;
    }
    if (!IsProtectList(job, list) && !path) {
        ReportError("Please specify either pszBinPath or dataBuf to update/verify/dump.\n");
        return 0;
    }
    if (start > end || end >= flashSize) {
        ReportError("Invalid region 0x%lX~0x%lX, for flash size 0x%lX.\n", UL(start), UL(end),
                    UL(flashSize));
        return 0;
    }
    if (IsProtectList(job, list) && !ProtectAligned(job, start, end)) return 0;
    if (NeedsFile(job, list)) {
        uint32_t length = 0;
        if (!FileLength(path, &length)) {
            ReportError("Failed to open %s.\n", path);
            return 0;
        }
        if (length > end - start + 1) {
            ReportError("Size of %s is too large for region 0x%lX~0x%lX.\n", path, UL(start),
                        UL(end));
            return 0;
        }
        if (list == &job->writes && !WritesApart(job, start, end, length)) return 0;
        if (list == &job->writes) SayShortImage(path, start, end, length);
    }
    char* copy = path ? CopyOf(path) : nullptr;
    if (path && !copy) {
        ReportError("Failed to alloc memory.\n");
        return 0;
    }
    list->regions[list->count++] = {start, end, copy};
    return 1;
}

int BuildJob(FlashJob* job, const FlashOptions* o) {
    for (int i = 0; i < kRegionsPerList; ++i) {
        const FlashRegion* lists[] = {&o->protect[i], &o->writes[i], &o->verifies[i], &o->dumps[i]};
        RegionList* targets[] = {&job->protect, &job->writes, &job->verifies, &job->dumps};
        for (int k = 0; k < 4; ++k) {
            const FlashRegion& r = *lists[k];
            if (r.end == 0) continue;
            if (!AddRegion(job, targets[k], r.start, r.end, r.path)) return 0;
        }
    }
    // What the bootstrap code will check once the normal code is written is checked in the files
    // first: an image it would refuse is refused before anything is erased.
    if (o->write && IsBootstrapEngine(job->ctx->engine) && !CheckNormalCodeImage(job)) return 0;
    job->ctx->fixUpm = o->fixUpm;
    if (o->fixUpm) InstallUpmHooks(&job->ops);
    return 1;
}

int RunJobLoop(FlashJob* job, const FlashOptions* o) {
    for (uint32_t pass = 1; pass <= o->loopCount; ++pass) {
        if (o->loopCount > 1 && !silent) {
            record::NormalOutput normal;
            plat::Printf("Loop %3lu:\n", static_cast<unsigned long>(pass));
        }
        if (!RunPass(job, o)) return 0;
        if (pass == kLoopForever) break;
        // A stop asked for at the end of a pass (an erase-only pass polls nowhere else).
        if (pass < o->loopCount && ShouldStop(job)) return 0;
    }
    return 1;
}

// Steps go from sector boundary to sector boundary, whatever the address the bytes to go begin
// at: a protected sector is skipped whole, and the buffer holds the chunk's sectors whole.
bool NextChunk(FlashJob* job, uint32_t* addr, uint32_t* remaining, Chunk* chunk) {
    uint32_t s = SectorSize(job);
    *chunk = {};
    while (*remaining && SectorProtected(job, *addr)) {
        uint32_t step = SectorStep(s, *addr, *remaining);
        *addr += step;
        chunk->skipped += step;
        *remaining -= step;
    }
    chunk->addr = *addr;
    const uint32_t base = *addr - *addr % s;
    while (*remaining && !SectorProtected(job, *addr)) {
        uint32_t step = SectorStep(s, *addr, *remaining);
        if (*addr - base + step > job->bufSize) break;
        *addr += step;
        chunk->len += step;
        *remaining -= step;
    }
    return chunk->len != 0;
}
