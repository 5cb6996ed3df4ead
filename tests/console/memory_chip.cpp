/*
 * Backs an EC connection with a byte array, so a block read or write is a memory copy. The
 * constructor plants the ID and revision, then hands the bus its own address, which Read and Write
 * cast back to reach the array.
 */
#include "tests/console/memory_chip.h"

#include <algorithm>

namespace console_test {

// A 7B5x keeps its ID at 0xF01C/0xF01D with its revision at 0xF019 (and 0xFF1E reads 0xFF);
// every other chip at 0xFF1E/0xFF1F with its revision at 0xFF00.
MemoryChip::MemoryChip(uint16_t chipId, uint8_t chipRev, int32_t connType) : mem_(kSize, 0) {
    if ((chipId & 0xFFF0) == 0x7B50) {
        mem_[0xF01C] = 0x7B;
        mem_[0xF01D] = static_cast<uint8_t>(chipId);
        mem_[0xF019] = chipRev;
        mem_[0xFF1E] = 0xFF;
    } else {
        mem_[0xFF1E] = static_cast<uint8_t>(chipId >> 8);
        mem_[0xFF1F] = static_cast<uint8_t>(chipId);
        mem_[0xFF00] = chipRev;
    }
    // The bus points at this object and the connection at the bus, so a copy would still refer to
    // the original.
    bus_ = EcBus{this, nullptr, Read, Write, connType};
    conn_.bus = &bus_;
    conn_.chipId = chipId;
    conn_.chipRev = chipRev;
}

bool MemoryChip::Fails(uint32_t addr, int32_t len) const {
    // A length of 0 counts as one byte: addr 0x100 gives last 0x100, not 0xFF.
    uint32_t last = addr + static_cast<uint32_t>(std::max(len, 1)) - 1;
    return failing_ && addr <= failLast_ && last >= failFirst_;
}

int MemoryChip::Read(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    auto* chip = static_cast<MemoryChip*>(ctx);
    ++chip->readCalls_;
    // A refused read is still counted but leaves buf untouched.
    if (chip->Fails(addr, len) || addr + static_cast<uint32_t>(len) > kSize) return 0;
    std::copy_n(chip->mem_.begin() + addr, len, buf);
    // Changes made here reach only the caller's buffer; mem_ keeps its bytes.
    if (chip->disturb) chip->disturb(chip->readCalls_, addr, buf, len);
    return 1;
}

int MemoryChip::Write(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    auto* chip = static_cast<MemoryChip*>(ctx);
    ++chip->writeCalls_;
    if (chip->Fails(addr, len) || addr + static_cast<uint32_t>(len) > kSize) return 0;
    std::copy_n(buf, len, chip->mem_.begin() + addr);
    return 1;
}

}  // namespace console_test
