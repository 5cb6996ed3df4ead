// The bytes an update keeps: those of a sector it erases only in part that lie outside every
// write region. They are read once before the sector's erase, written back with the region's
// bytes after it, and held until the pass's verify, which compares them with what the flash
// held before.
#pragma once

#include <cstdint>

#include "flashtool/flash_options.h"

struct FlashJob;

// A region begins and ends in at most one sector each that it covers in part.
constexpr int kMaxKeptSectors = 2 * kRegionsPerList;

// The bytes [begin, end) each write region takes from its file: the region, or the file where it
// is shorter.
struct WriteExtents {
    uint32_t begin[kRegionsPerList];
    uint32_t end[kRegionsPerList];
    int count;
};

struct KeptSector {
    uint32_t base;  // the sector's first address
    uint8_t* old;   // the sector as the flash held it; only its kept bytes were read
};

struct KeptBytes {
    WriteExtents extents;
    KeptSector sectors[kMaxKeptSectors];
    int count;
};

// True when no write region takes the byte at `addr`.
bool IsKept(const KeptBytes& kept, uint32_t addr);

// Forgets the sectors of an earlier update (freeing what held them) and takes `extents` for the
// next one.
void ResetKeptBytes(KeptBytes* kept, const WriteExtents& extents);
void FreeKeptBytes(KeptBytes* kept);

// Before the sector at `base` is erased: reads its kept bytes from the flash, holds them, and
// puts them into `sectorBytes` (the sector's place in the data to write). `*saved` tells whether
// the sector has any. False after the line that says why.
int SaveKeptSector(FlashJob* job, uint32_t base, uint8_t* sectorBytes, bool* saved);

// The verify's part: every kept byte still holds what the flash held before the update.
int CompareKeptBytes(FlashJob* job);
