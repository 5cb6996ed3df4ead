// The eflash-mode frames through which the host drives the EC's eflash like a serial flash. Each
// byte goes out with its own send_EC_cmd. A select may follow an open transaction: it ends that
// one and begins the next. Each returns false when a wait ran out.
#pragma once

#include <cstdint>

namespace gorvi {

constexpr uint8_t kFrameSelect = 0x01;
constexpr uint8_t kFrameOpcode = 0x02;
constexpr uint8_t kFrameWrite = 0x03;
constexpr uint8_t kFrameRead = 0x04;
constexpr uint8_t kFrameDeselect = 0x05;

bool EfSelect();
bool EfOpcode(uint8_t opcode);
bool EfWrite(uint8_t value);
// One byte clocked out of the flash.
bool EfRead(uint8_t* value);
bool EfDeselect();
// A 24-bit flash address, high byte first.
bool EfAddress(uint32_t address);

}  // namespace gorvi
