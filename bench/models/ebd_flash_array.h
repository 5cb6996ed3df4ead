// The cells of an embedded flash array: erased cells read 0xFF, an erase sets a whole page (or the
// whole array) back to 0xFF, and programming can only clear bits. The controller decides when
// these happen; the array only keeps what the cells hold.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace bench {

class EbdFlashArray {
  public:
    static constexpr uint32_t kPageSize = 128;
    static constexpr uint8_t kErased = 0xFF;

    explicit EbdFlashArray(uint32_t size) : cells_(size, kErased) {}

    uint32_t Size() const { return static_cast<uint32_t>(cells_.size()); }
    bool Contains(uint32_t addr) const { return addr < Size(); }
    static uint32_t PageOf(uint32_t addr) { return addr & ~(kPageSize - 1); }

    // The byte at `addr`; an erased byte outside the array.
    uint8_t At(uint32_t addr) const { return Contains(addr) ? cells_[addr] : kErased; }
    // Erases the page that holds `addr` (nothing outside the array).
    void ErasePage(uint32_t addr);
    void EraseAll();
    // Programs `value` into `addr`: the cells keep only the bits both have. False when the byte
    // was not erased and `value` needed a programming pulse (it is not 0xFF): the cells then
    // hold a mixture of old and new data. Nothing happens outside the array.
    bool Program(uint32_t addr, uint8_t value);

    // The cells themselves, for the board to keep between runs and for fixtures.
    std::span<uint8_t> Cells() { return cells_; }
    std::span<const uint8_t> Cells() const { return cells_; }

  private:
    std::vector<uint8_t> cells_;
};

}  // namespace bench
