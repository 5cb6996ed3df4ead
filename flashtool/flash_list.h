// The flash list: the SPI flash parts the SPI engine knows by ID, with each part's geometry and
// command bytes. A user may give them in a flash list file (FlashRom.def or /fl); the program's
// own list is searched after it.
#pragma once

#include <cstddef>
#include <cstdint>

struct FlashListEntry {
    // The part's ID as the ID commands return it: three bytes for 0x9F, two for 0xAB and 0x90.
    // 0 ends a list.
    uint32_t id;
    char model[20];  // always zero-terminated
    uint32_t sizeKiB;
    uint32_t sectorSize;  // bytes
    uint8_t cmdSectorErase;
    uint8_t cmdChipErase;
    uint8_t cmdProg;         // 0x02 page program, 0xAD AAI word, 0xAF AAI byte
    uint32_t tbp;            // byte-program time of AAI parts, microseconds
    uint8_t cmdWriteStatEn;  // non-zero: the part wants the enable-write-status command first
};

// The program's own parts, ended by an entry with ID 0.
constexpr size_t kBuiltInFlashParts = 14;
extern const FlashListEntry kBuiltInFlashList[kBuiltInFlashParts + 1];

// The entries of the flash list file at `path`, one a section in file order, ended by an entry
// with ID 0; one block that FreeFlashList gives back. None when the file cannot be opened or
// read, is invalid, or has no section. Prints nothing.
FlashListEntry* LoadFlashList(const char* path);
void FreeFlashList(FlashListEntry* list);
