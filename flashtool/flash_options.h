// The flash tool's plan: the command line turned into one record, checked option against option
// before anything touches the EC.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

// A region of the flash: `end` inclusive, 0xFFFFFFFF for the last byte of the flash; an `end`
// of 0 counts as not given. Protected blocks have no path.
struct FlashRegion {
    uint32_t start;
    uint32_t end;
    char* path;  // owned
};

constexpr uint32_t kRegionToEnd = 0xFFFFFFFF;
constexpr uint32_t kLoopForever = 0xFFFFFFFF;
constexpr int kRegionsPerList = 4;

struct FlashOptions {
    int32_t ftdi;
    int32_t connType;  // 0 when no bus option set one
    ConnConfig conn;
    int32_t ecsmb;
    ConnConfig tunnel;
    int32_t helpRequested;
    int32_t erase;
    int32_t write;
    int32_t verify;
    int32_t dump;
    int32_t resetMode;  // -1: none, else 0 to 3
    int32_t noExitReset;
    uint32_t delayMs;
    uint32_t loopCount;
    char* flashListPath;  // owned; none: the built-in list alone
    int32_t flashType;    // kFlashTypeAuto ... kFlashTypeBsc
    FlashRegion protect[kRegionsPerList];
    FlashRegion writes[kRegionsPerList];
    FlashRegion dumps[kRegionsPerList];
    FlashRegion verifies[kRegionsPerList];
    int32_t fixUpm;
    int32_t kernelKbc;  // /kernel_kbc (Linux): go on although a kernel driver holds port 64 or 66
    int32_t identify;   // /id: identify the chip and its flash, touch nothing
    int32_t list;       // /list: the chips and flash parts this build supports
    int32_t listJson;   // /list json: the same as one JSON document
};

// The record as a run starts: zero, no reset mode, one pass.
void InitFlashOptions(FlashOptions* options);
// Frees the record's texts.
void FreeFlashOptions(FlashOptions* options);

// False to stop with status 1 after the message (none when `silent`, or after a refused
// overwrite); true to go on or to print the help (`helpRequested`).
bool ParseFlashArgs(int argc, char** argv, FlashOptions* options);
