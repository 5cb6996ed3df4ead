// The host's port-I/O provider as kavrin uses it: a kit reached through handles, with index
// functions that move bytes through the EC's index window and plain port reads and writes. On
// Windows a user program cannot reach the ports itself, so a kit with a kernel driver is the way;
// until one is plugged in, and on Linux, a stand-in over the platform's port service does its
// work.
//
// InstallPortKit is the one place a port provider plugs in: the index I/O transport and the
// port pass-through of this folder both take their kit from here.
#pragma once

#include <cstdint>

using KitHandle = uintptr_t;

struct PortKit {
    void* ctx;
    // A non-zero handle, or 0 with the kit's error code in *error.
    KitHandle (*open)(void* ctx, int* error);
    void (*close)(void* ctx, KitHandle handle);
    // Lets the handle reach the ports [first, first + count); 0 with the error code when refused.
    int (*grant)(void* ctx, KitHandle handle, uint16_t first, uint16_t count, int* error);
    // Non-zero when the kit takes the window's base.
    int (*setIndexBase)(void* ctx, KitHandle handle, uint16_t base);
    int (*indexReadBank)(void* ctx, KitHandle handle, uint32_t addr, uint8_t* buf, int32_t len);
    int (*indexWrite)(void* ctx, KitHandle handle, uint32_t addr, uint8_t value);
    // Width 1, 2 or 4 bytes.
    uint32_t (*readPort)(void* ctx, KitHandle handle, uint16_t port, int width);
    void (*writePort)(void* ctx, KitHandle handle, uint16_t port, uint32_t value, int width);
    // The line printed when the kit refuses, a format given the kit's error code; empty when
    // whatever refused has said why already.
    const char* refusal;
    // When set, the line for each error code in place of `refusal` (the same kind of format).
    const char* (*refusalFor)(int error) = nullptr;
};

// nullptr puts the stand-in back.
void InstallPortKit(const PortKit* kit);
const PortKit& ActivePortKit();

// The kit's refusal line for `error`, if it has one.
void ReportKitRefusal(const PortKit& kit, int error);
