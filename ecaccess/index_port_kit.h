// The console's way to the index window: a port-I/O kit with index functions. Until a kit of
// the machine's own is plugged in, the platform's port service stands in for it and drives the
// window protocol itself.
#pragma once

#include <cstdint>

#if ECACCESS_FOR_KAVRIN

using KitHandle = uintptr_t;

struct IndexPortKit {
    // A non-zero handle, or 0 with the kit's error code in *error.
    KitHandle (*open)(int* error);
    void (*close)(KitHandle handle);
    int (*setIndexBase)(KitHandle handle, uint16_t base);
    int (*readBank)(KitHandle handle, uint32_t addr, uint8_t* buf, int32_t len);
    int (*write)(KitHandle handle, uint32_t addr, uint8_t value);
};

// The kit the index I/O transport uses; nullptr puts the platform's stand-in back.
void InstallIndexPortKit(const IndexPortKit* kit);
const IndexPortKit& ActiveIndexPortKit();

#endif
