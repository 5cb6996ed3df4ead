// zelflash /list: the chips and flash parts this build supports, without touching any port: the
// chip families with the engine each gets and its embedded flash, the built-in SPI flash list,
// and the entries of the flash list file the run would use (/fl, or FlashRom.def where present),
// as a table, or with /list json as one JSON document:
//   {"program": "zelflash",
//    "families": [{"family": "4F8x", "chipId": "4F80", "idMask": "FFF0", "engine": "embedded",
//                  "engineEcsmb": "bootstrap", "flashSize": 131072, "sectorSize": 128}, ...],
//    "builtinFlashParts": [{"id": "EF3014", "model": "W25X80", "sizeKiB": 1024,
//                           "sectorSize": 4096, "cmdSectorErase": "20", "cmdChipErase": "C7",
//                           "cmdProg": "02", "tbp": 0, "cmdWriteStatEn": "00"}, ...],
//    "flashListFile": null or {"path": "FlashRom.def", "parts": [...]}}
// A family whose flash is an SPI part has null for flashSize and sectorSize.
#pragma once

#include "flashtool/flash_options.h"

// 0 after the list; 1 when the flash list file could not be read (one line says so).
int RunListJob(const FlashOptions* options);
