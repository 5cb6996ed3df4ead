// The flash job: the command line's regions turned into work for a flash engine, cut into chunks
// that fit the transfer buffer and avoid protected blocks; erase, update, verify and dump, looped
// for /loop. It works only through the job-side operations, so one runner serves every kind of
// flash.
#pragma once

#include <cstdint>

#include "flashtool/flash_engine.h"
#include "flashtool/flash_options.h"
#include "flashtool/kept_bytes.h"

constexpr int kOpErase = 1;
constexpr int kOpUpdate = 2;
constexpr int kOpVerify = 3;
constexpr int kOpDump = 4;

struct FlashJob;

// What every job-side operation is handed.
struct JobContext {
    FlashJob* job;
    FlashEngine* engine;
    int32_t fixUpm;
};

struct RegionList {
    FlashRegion regions[kRegionsPerList];
    int count;
};

// The job-side operations (flash_job_ops.cpp); the last four may be absent.
struct JobOps {
    void (*close)(JobContext* ctx);
    int (*chipErase)(JobContext* ctx);
    int (*sectorErase)(JobContext* ctx, uint32_t first, uint32_t count);
    int (*read)(JobContext* ctx, uint32_t addr, uint8_t* buf, uint32_t len);
    int (*write)(JobContext* ctx, uint32_t addr, uint8_t* buf, uint32_t len);
    uint32_t (*flashSize)(JobContext* ctx);
    uint32_t (*sectorSize)(JobContext* ctx);
    bool (*reserved)(JobContext* ctx, uint32_t addr);
    int (*verifyAll)(JobContext* ctx);
    int (*beforeOp)(JobContext* ctx, int op);
    int (*afterOp)(JobContext* ctx, int op, int ok);
};

struct FlashJob {
    JobContext* ctx;
    JobOps ops;
    uint8_t* data;
    uint8_t* readBack;
    uint32_t bufSize;
    RegionList protect;
    RegionList writes;
    RegionList verifies;
    RegionList dumps;
    volatile int32_t abort;  // tested after every chunk; set, the operation stops and fails
    int32_t erased;          // a chip erase succeeded in this pass: no sector erases
    KeptBytes kept;          // what this pass's update kept of the sectors it erased in part
    uint32_t total;
    uint32_t done;
    void* callbackCtx;
    void (*label)(void* callbackCtx, int op);
    void (*progress)(void* callbackCtx, uint32_t percent);
    // Polled after every chunk; true when the user asked the run to stop (q or ESC, an
    // interrupt). May be absent.
    bool (*stopRequested)(void* callbackCtx);
};

// None when the engine's geometry cannot carry a job (a flash or sector size of 0) or memory ran
// out, after the line that says so.
FlashJob* CreateFlashJob(FlashEngine* engine);
void DestroyFlashJob(FlashJob* job);

// The transfer buffer's size for a flash of `flashSize` bytes with `sectorSize`-byte sectors.
uint32_t JobBufferSize(uint32_t flashSize, uint32_t sectorSize);

int AddRegion(FlashJob* job, RegionList* list, uint32_t start, uint32_t end, const char* path);
int BuildJob(FlashJob* job, const FlashOptions* options);
int RunJobLoop(FlashJob* job, const FlashOptions* options);

// What the chunker hands out next from `*addr` with `*remaining` bytes to go: the chunk's
// address and length and the bytes skipped before it (protected or reserved). Chunks follow the
// flash's own sectors: a chunk's sectors, the first and last taken whole, fit the transfer
// buffer, and a chunk begins or ends inside a sector only where the bytes to go do. False when no
// chunk is left.
struct Chunk {
    uint32_t addr;
    uint32_t len;
    uint32_t skipped;
};
bool NextChunk(FlashJob* job, uint32_t* addr, uint32_t* remaining, Chunk* chunk);
