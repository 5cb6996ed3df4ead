#include "eflash2/ec_memory.h"

#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint16_t kConfigIndexPort = 0x4E;
constexpr uint16_t kConfigDataPort = 0x4F;
// Configuration registers: 0x2E selects an internal register, 0x2F carries its value.
constexpr uint8_t kConfigSelect = 0x2E;
constexpr uint8_t kConfigValue = 0x2F;
// Internal registers: the EC address and the memory byte at it.
constexpr uint8_t kAddressLow = 0x10;
constexpr uint8_t kAddressHigh = 0x11;
constexpr uint8_t kMemoryData = 0x12;

void WriteConfig(uint8_t reg, uint8_t value) {
    plat::Out8(kConfigIndexPort, reg);
    plat::Out8(kConfigDataPort, value);
}

void SelectInternal(uint8_t internal) {
    WriteConfig(kConfigSelect, internal);
    plat::Out8(kConfigIndexPort, kConfigValue);
}

}  // namespace

uint8_t ReadEcByte(uint16_t address) {
    SelectInternal(kAddressHigh);
    plat::Out8(kConfigDataPort, static_cast<uint8_t>(address >> 8));
    SelectInternal(kAddressLow);
    plat::Out8(kConfigDataPort, static_cast<uint8_t>(address));
    SelectInternal(kMemoryData);
    return plat::In8(kConfigDataPort);
}

}  // namespace gorvi
