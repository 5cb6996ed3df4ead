// One embedded-flash command sequence: command mode into the control register, the address,
// then the command once or once a byte, each awaited until the controller is ready.
#pragma once

#include <cstdint>

#include "flashtool/flash_engine.h"

constexpr uint8_t kEfCmdProgramByte = 0x02;  // program one byte, or latch it inside a page load
constexpr uint8_t kEfCmdReadByte = 0x03;
constexpr uint8_t kEfCmdPageErase = 0x20;
constexpr uint8_t kEfCmdChipErase = 0x60;
constexpr uint8_t kEfCmdProgramPage = 0x70;
constexpr uint8_t kEfCmdPageLoad = 0x80;
constexpr uint8_t kEfCmdPageStream = 0xA0;

// An EfCommand without an address.
constexpr uint32_t kEfNoAddress = 0xFFFFFFFF;

enum class EfDir : uint8_t { None = 0, Read = 1, Program = 2 };

// The ready wait bounds a controller that never finishes: it gives up once more than this many
// whole seconds have passed, far beyond any erase or program time of these parts.
constexpr uint32_t kEfReadySeconds = 5;

// Polls the control register until the family's ready test passes: 1 when ready, 0 when a read
// failed (silently: the transport has spoken) or after the time-out's line.
int WaitEfReady(FlashEngine* engine);

// `count` 0: the command alone. EfDir::Read: the command `count` times, each byte taken from the
// data register into `data`. EfDir::Program: `count` bytes of `data`, each put in the program
// data register before its command (`data` is only read). The address, unless kEfNoAddress,
// is selected first and moves on by one between bytes.
int EfCommand(FlashEngine* engine, uint8_t cmd, uint32_t addr, uint8_t* data, uint32_t count,
              EfDir dir);

// Writes all address registers of `addr` (the high one only where the family has it).
int EfSelectAddress(FlashEngine* engine, uint32_t addr);
// After the address moved on to `addr`: rewrites bits 15-8 when bits 7-0 wrapped to 0, and bits
// 23-16 when bits 15-8 wrapped too (where the family has them). The low byte is the caller's.
int EfCarryAddress(FlashEngine* engine, uint32_t addr);
