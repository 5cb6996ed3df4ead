#include "flashtool/normal_code_image.h"

#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kNormalCodeBase = 0x1000;
constexpr uint32_t kHeaderAt = 0x1040;
constexpr uint8_t kSignature[] = {'F', 'W', 'H', 'D'};
constexpr uint32_t kLengthAt = kHeaderAt + 4;    // 32 bits, low byte first
constexpr uint32_t kChecksumAt = kHeaderAt + 8;  // 16 bits, low byte first
constexpr uint32_t kHeaderEnd = kHeaderAt + 10;
// The code reaches at least to its header's end.
constexpr uint32_t kShortestCode = kHeaderEnd - kNormalCodeBase;

enum class Found { Known, Unknown, Failed };

uint32_t FileBytes(const FlashRegion& r) {
    plat::File* file = plat::FileOpen(r.path, plat::FileMode::Read);
    if (!file) return 0;
    uint64_t size = 0;
    bool measured = plat::FileSize(file, &size);
    plat::FileClose(file);
    uint64_t region = uint64_t{r.end} - r.start + 1;
    if (!measured) return 0;
    return static_cast<uint32_t>(size < region ? size : region);
}

bool Protects(const FlashJob* job, uint32_t from, uint32_t to) {
    for (int i = 0; i < job->protect.count; ++i) {
        const FlashRegion& p = job->protect.regions[i];
        if (p.start < to && from <= p.end) return true;
    }
    return false;
}

// Flash [lo, hi) from the region's file, in pieces of the data buffer handed to `take` with the
// flash address of their first byte.
template <typename Take>
bool ReadPieces(FlashJob* job, const FlashRegion& r, uint32_t lo, uint32_t hi, Take& take) {
    plat::File* file = plat::FileOpen(r.path, plat::FileMode::Read);
    bool ok = file && plat::FileSeek(file, lo - r.start);
    for (uint32_t at = lo; ok && at < hi;) {
        uint32_t piece = hi - at < job->bufSize ? hi - at : job->bufSize;
        ok = plat::FileRead(file, job->data, piece) == piece;
        if (ok) take(at, job->data, piece);
        at += piece;
    }
    if (file) plat::FileClose(file);
    if (!ok) ReportError("Failed to read %s.\n", r.path);
    return ok;
}

// What the write files put on flash [from, to), piece by piece. Unknown when a byte of it comes
// from no file or lies in a protected block: there the flash keeps what it holds now. (Write
// regions never share a byte, so each byte comes from one file at most.)
template <typename Take>
Found ForEachPiece(FlashJob* job, uint32_t from, uint32_t to, Take take) {
    if (Protects(job, from, to)) return Found::Unknown;
    uint32_t covered = 0;
    for (int i = 0; i < job->writes.count; ++i) {
        const FlashRegion& r = job->writes.regions[i];
        uint32_t fileEnd = r.start + FileBytes(r);
        uint32_t lo = from > r.start ? from : r.start;
        uint32_t hi = to < fileEnd ? to : fileEnd;
        if (lo >= hi) continue;
        if (!ReadPieces(job, r, lo, hi, take)) return Found::Failed;
        covered += hi - lo;
    }
    return covered == to - from ? Found::Known : Found::Unknown;
}

// The file that puts the header on the flash.
const char* HeaderFile(const FlashJob* job) {
    for (int i = 0; i < job->writes.count; ++i) {
        const FlashRegion& r = job->writes.regions[i];
        if (r.start <= kHeaderAt && kHeaderAt - r.start < FileBytes(r)) return r.path;
    }
    return "";
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool SignatureHolds(const uint8_t* header) {
    for (uint32_t i = 0; i < sizeof kSignature; ++i) {
        if (header[i] != kSignature[i]) return false;
    }
    return true;
}

bool LengthFits(uint32_t length, uint32_t flashSize) {
    return length >= kShortestCode && length <= flashSize - kNormalCodeBase;
}

bool IsChecksumByte(uint32_t addr) {
    return addr == kChecksumAt || addr == kChecksumAt + 1;
}

}  // namespace

int CheckNormalCodeImage(FlashJob* job) {
    uint8_t header[kHeaderEnd - kHeaderAt] = {};
    Found found = ForEachPiece(job, kHeaderAt, kHeaderEnd,
                               [&header](uint32_t at, const uint8_t* bytes, uint32_t n) {
                                   for (uint32_t i = 0; i < n; ++i)
                                       header[at - kHeaderAt + i] = bytes[i];
                               });
    if (found != Found::Known) return found == Found::Unknown;
    uint32_t flashSize = job->ops.flashSize(job->ctx);
    uint32_t length = Le32(header + (kLengthAt - kHeaderAt));
    if (!SignatureHolds(header) || flashSize < kHeaderEnd || !LengthFits(length, flashSize)) {
        ReportError("No normal code header in %s.\n", HeaderFile(job));
        return 0;
    }
    uint32_t sum = 0;
    found = ForEachPiece(job, kNormalCodeBase, kNormalCodeBase + length,
                         [&sum](uint32_t at, const uint8_t* bytes, uint32_t n) {
                             for (uint32_t i = 0; i < n; ++i)
                                 sum += IsChecksumByte(at + i) ? 0 : bytes[i];
                         });
    if (found != Found::Known) return found == Found::Unknown;
    uint32_t stored = header[kChecksumAt - kHeaderAt] | header[kChecksumAt - kHeaderAt + 1] << 8;
    if ((sum & 0xFFFF) == stored) return 1;
    ReportError("Bad checksum in %s: the header gives 0x%04X, the normal code sums to 0x%04X.\n",
                HeaderFile(job), static_cast<unsigned>(stored), static_cast<unsigned>(sum & 0xFFFF));
    return 0;
}
