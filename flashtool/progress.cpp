#include "flashtool/progress.h"

#include "flashtool/flash_job.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"
#include "platform/result_record.h"

namespace {

constexpr const char* kLabels[] = {"Erase  : ", "Update : ", "Verify : ", "Dump   : "};
constexpr uint32_t kBarStep = 5;
constexpr size_t kSumBuffer = 4096;

const char* LabelOf(int op) {
    // The range test keeps the subtraction below inside the label table; callers treat null as
    // nothing to print.
    if (op < kOpErase || op > kOpDump) return nullptr;
    return kLabels[op - kOpErase];
}

// The 16-bit sum of every byte of the file; false after the line that says why.
bool SumFile(const char* path, uint8_t* buf, uint16_t* sum) {
    plat::File* file = plat::FileOpen(path, plat::FileMode::Read);
    if (!file) {
        ReportError("Failed to open %s.\n", path);
        return false;
    }
    uint64_t size = 0;
    bool ok = plat::FileSize(file, &size);
    uint64_t read = 0;
    while (ok && read < size) {
        size_t want = size - read < kSumBuffer ? static_cast<size_t>(size - read) : kSumBuffer;
        // A short read counts as a failure, and the loop below then adds nothing from the partly
        // filled buffer.
        ok = plat::FileRead(file, buf, want) == want;
        for (size_t i = 0; ok && i < want; ++i) {
            *sum = static_cast<uint16_t>(*sum + buf[i]);
        }
        read += want;
    }
    plat::FileClose(file);
    if (!ok) ReportError("Failed to read %s.\n", path);
    return ok;
}

}  // namespace

void InitProgress(ProgressPrinter* p) {
    *p = {0, false};
}

// The scale, the labels and bars, the time and the checksums are the run's ordinary output: the
// result record never takes them for a failure's line.
void PrintProgressHeader() {
    record::NormalOutput normal;
    if (silent) return;
    plat::Printf("         0%%       50%%      100%%\n");
}

void EndProgressLine(ProgressPrinter* p) {
    record::NormalOutput normal;
    if (!p->open) return;
    p->open = false;
    if (silent) return;
    plat::Printf("\n");
    plat::FlushOutput();
}

void PrintOpLabel(void* ctx, int op) {
    record::NormalOutput normal;
    auto* p = static_cast<ProgressPrinter*>(ctx);
    p->lastStep = 0;
    const char* label = LabelOf(op);
    p->open = label != nullptr;
    if (silent || !label) return;
    plat::Printf("%s", label);
    plat::FlushOutput();
}

// The line ends once, when the bar first reaches 100 %: bytes counted after that (a protected
// block at a region's end) draw nothing more.
void PrintProgress(void* ctx, uint32_t percent) {
    record::NormalOutput normal;
    auto* p = static_cast<ProgressPrinter*>(ctx);
    if (!p->open) return;
    uint32_t step = percent / kBarStep * kBarStep;
    for (uint32_t s = p->lastStep; !silent && s < step; s += kBarStep) {
        plat::Printf("+");
    }
    if (step > p->lastStep) p->lastStep = step;
    if (step == 100) EndProgressLine(p);
    if (!silent) plat::FlushOutput();
}

void PrintElapsed(uint32_t seconds) {
    record::NormalOutput normal;
    if (silent) return;
    unsigned long ms = static_cast<unsigned long>(seconds) * 1000;
    plat::Printf("Time = %lu.%lu sec\n", ms / 1000, ms % 1000 / 10);
}

void PrintChecksums(const FlashOptions* o) {
    record::NormalOutput normal;
    int n = 0;
    for (const FlashRegion& w : o->writes) {
        if (w.path) ++n;
    }
    if (n == 0) return;
    if (n >= 2) {
        plat::Printf("%d bins checksum = ", n);
    } else {
        plat::Printf("Bin checksum = ");
    }
    auto* buf = static_cast<uint8_t*>(plat::HeapAlloc(kSumBuffer));
    if (!buf) {
        ReportError("Failed to alloc memory.\n");
        plat::Printf("\n");
        return;
    }
    for (const FlashRegion& w : o->writes) {
        if (!w.path) continue;
        uint16_t sum = 0;
        if (!SumFile(w.path, buf, &sum)) break;
        plat::Printf("%04X ", sum);
    }
    plat::HeapFree(buf);
    plat::Printf("\n");
}
