#include "eflash2/eflash_size.h"

#include "eflash2/ec_memory.h"

namespace gorvi {
namespace {

constexpr uint16_t kChipIdAddress = 0x2000;
constexpr uint16_t kChipSizeAddress = 0x2002;
constexpr uint8_t kChipId128K = 0x3A;
constexpr uint32_t kMirrorOffsetChip3A = 0x4D;
constexpr uint32_t kMirrorOffsetOthers = 0x8D;

// The eflash size by the high nibble of the size byte; unknown nibbles mean the smallest part.
constexpr uint32_t kSizeByNibble[16] = {
    kEflash128K, kEflash128K, kEflash128K, kEflash128K, kEflash192K, kEflash128K,
    kEflash128K, kEflash128K, kEflash256K, kEflash128K, kEflash128K, kEflash128K,
    kEflash128K, kEflash128K, kEflash128K, kEflash128K,
};

}  // namespace

EflashGeometry DetectEflashSize() {
    const uint8_t id = ReadEcByte(kChipIdAddress);
    if (id == kChipId128K) return {kEflash128K, kMirrorOffsetChip3A, id, false, 0};
    const uint8_t size = ReadEcByte(kChipSizeAddress);
    return {kSizeByNibble[size >> 4], kMirrorOffsetOthers, id, true, size};
}

}  // namespace gorvi
