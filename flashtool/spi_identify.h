// Identifying the SPI flash part: its ID from the JEDEC command 0x9F or the older 0xAB and 0x90,
// looked up in the flash list file's entries and then in the built-in list.
#pragma once

#include "flashtool/flash_list.h"
#include "flashtool/spi_engine.h"

// The largest flash three address bytes reach.
constexpr uint32_t kSpiMaxSizeKiB = 16 * 1024;

// The ID commands, in the order they are sent: 0x9F, 0xAB, 0x90.
constexpr size_t kSpiIdCommands = 3;
uint8_t SpiIdOpcode(size_t i);

// What the part gave to each ID command (0: nothing, or the command was not needed).
struct SpiFlashIds {
    uint32_t ids[kSpiIdCommands];
};

// The search of IdentifySpiFlash without its closing lines: true with the descriptor filled,
// false when nothing matched (an entry the engine cannot use has said why).
bool FindSpiFlash(SpiFlash& flash, const FlashListEntry* fileList, SpiFlashIds* ids);

// Fills the descriptor from the first entry, of `fileList` (may be null) and then of the
// built-in list, whose ID equals one the part gives. An entry the engine cannot use stops the
// search of its list with a line saying why. When nothing matches, prints the ID each command
// gave and "No matching flash ID found in the (built-in) INI file, or bad INI path or
// format.\n", and fails.
int IdentifySpiFlash(SpiFlash& flash, const FlashListEntry* fileList);
