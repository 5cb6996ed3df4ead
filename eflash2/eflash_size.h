// The eflash size, told from the chip-ID bytes in EC memory, and the offset of the image's
// mirror-control byte that goes with it.
#pragma once

#include <cstdint>

namespace gorvi {

constexpr uint32_t kBlockSize = 1024;
constexpr uint32_t kEflash128K = 0x20000;
constexpr uint32_t kEflash192K = 0x30000;
constexpr uint32_t kEflash256K = 0x40000;
constexpr uint32_t kLargestEflash = kEflash256K;

struct EflashGeometry {
    uint32_t size;
    uint32_t mirrorOffset;
    uint8_t chipIdByte;  // EC memory 0x2000, as read
    bool sizeByteRead;   // 0x2002 is read only when 0x2000 does not tell the size
    uint8_t sizeByte;
};

EflashGeometry DetectEflashSize();

}  // namespace gorvi
