// The SPI flash's status register: reading it, the write-enable latch, status writes, the wait
// for BUSY to clear, and the unprotect sequence every erase and write starts with.
#pragma once

#include <cstdint>

#include "flashtool/spi_engine.h"

constexpr uint8_t kSpiStatusBusy = 0x01;
constexpr uint8_t kSpiStatusWel = 0x02;
// What a status write keeps: the block-protect bits 2 to 4 and bit 7 are cleared.
constexpr uint8_t kSpiUnprotectMask = 0x63;
// The block-protect bits: set after the unprotect's status write, the part did not take it.
constexpr uint8_t kSpiBlockProtect = 0x1C;

// The longest WaitFlashReady waits: whole seconds of the clock that may pass.
constexpr uint32_t kFlashReadySeconds = 20;

int ReadSpiStatus(const SpiFlash& flash, uint8_t* status);
// Sets the write-enable latch and checks it took: "sts.WEL=0 after WriteEnable()\n" or
// "sts.BUSY=1 after WriteEnable()\n" otherwise.
int WriteEnable(const SpiFlash& flash);
// `after`, when given, takes the status that ended the write's wait.
int WriteSpiStatus(const SpiFlash& flash, uint8_t value, uint8_t* after = nullptr);
// The enable-write-status command, for parts that want it; success at once for the others.
int SendEwsr(const SpiFlash& flash);
// Polls the status until BUSY clears; "WaitFlashReady() time out !\n" after more than
// kFlashReadySeconds. A failed status read fails. `last`, when given, takes the status that
// showed the part ready.
int WaitFlashReady(const SpiFlash& flash, uint8_t* last = nullptr);
// The wait after an erase or a program: the part clears WEL once it has carried the command out,
// so a WEL still set says it ignored it (a protected block, a command it does not know):
// "sts.WEL=1 after WHAT\n".
int WaitCarriedOut(const SpiFlash& flash, const char* what);
// Write enable, the status with its protect bits cleared, write enable again. A part that keeps
// its block-protect bits (its status register held by the WP# pin) fails before anything is
// erased or programmed: "SPI flash NAME: write protection is on (sts=0xNN).\n".
int UnprotectSpiFlash(const SpiFlash& flash);
