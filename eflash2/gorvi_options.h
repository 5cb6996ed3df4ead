// What the command line asks of gorvi: the two sets of option flags, the size values and the
// file name. The port set and the customer mode live with the command ports and the eflash mode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gorvi {

// Room for a file name, a path on Linux.
constexpr size_t kFileNameCap = 256;

struct GorviOptions {
    // First set.
    bool update;       // /u
    bool download;     // /d
    bool reset;        // /r
    bool failDelay;    // /faildelay
    bool ex;           // /ex, accepted without effect
    bool shutdown;     // /s
    bool eraseEflash;  // /er_eflash
    // Second set.
    bool swdt;            // /swdt
    bool useSizeLimit;    // /sizelt
    bool disMirror;       // /dismirror
    bool eraseAll;        // /eraseall, accepted without effect
    bool noProtectCheck;  // /ncp
    bool detail;          // /detail

    uint32_t limitKiB;       // -lm, in KiB
    uint32_t sizeLimit;      // -lm, in bytes
    uint32_t reservedStart;  // -sr, a block number counted from 1
    uint32_t reservedSize;   // -ps, a number of blocks
    char fileName[kFileNameCap];

    // True when the command line asks for something beyond port, mode and size settings.
    bool AsksForSomething() const;
};

extern GorviOptions options;
void ResetOptions();

}  // namespace gorvi
