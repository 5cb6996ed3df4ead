// What the command line asks of gorvi: the two sets of option flags, the settings (port pair,
// customer mode, size values) and the file name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "eflash2/port_set.h"

namespace gorvi {

// Room for a file name, a path on Linux.
constexpr size_t kFileNameCap = 256;

struct GorviOptions {
    // First set.
    bool update = false;       // /u
    bool download = false;     // /d
    bool reset = false;        // /r
    bool failDelay = false;    // /faildelay
    bool ex = false;           // /ex, accepted without effect
    bool shutdown = false;     // /s
    bool eraseEflash = false;  // /er_eflash
    // Second set.
    bool swdt = false;            // /swdt
    bool useSizeLimit = false;    // /sizelt
    bool disMirror = false;       // /dismirror
    bool eraseAll = false;        // /eraseall, accepted without effect
    bool noProtectCheck = false;  // /ncp
    bool detail = false;          // /detail
    bool debug = false;           // /debug
    // Stops after the identification.
    bool identify = false;  // /id

    // Settings.
    PortSet ports = kPorts6266;  // /686C, /6266: the last one given
    bool wexo = false;           // /wexo: the customer mode's console and leave command
    bool kernelEc = false;       // /kernel_ec: go on while the kernel's EC driver holds the ports
    uint32_t limitKiB = 0;       // -lm, in KiB
    uint32_t sizeLimit = 0;      // -lm, in bytes
    uint32_t reservedStart = 0;  // -sr, a block number counted from 1
    uint32_t reservedSize = 0;   // -ps, a number of blocks
    char fileName[kFileNameCap] = {};

    // True when the command line asks for something beyond port, mode and size settings.
    bool AsksForSomething() const;
};

}  // namespace gorvi
