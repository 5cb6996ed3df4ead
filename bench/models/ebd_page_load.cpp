/*
 * Gathers the bytes of one page along with which offsets were written, so that untouched offsets
 * stay distinguishable from latched ones.
 */
#include "bench/models/ebd_page_load.h"

#include <algorithm>

namespace bench {

void EbdPageLoad::Open() {
    Close();
    open_ = true;
}

void EbdPageLoad::Close() {
    *this = EbdPageLoad{};
}

bool EbdPageLoad::Latch(uint32_t addr, uint8_t value) {
    // Address 0x12B4 splits into page 0x1280 and offset 0x34.
    const uint32_t page = addr & ~(kPageSize - 1);
    const uint32_t offset = addr - page;
    if (count_ == 0) {
        page_ = page;
        low_ = high_ = offset;
    }
    if (page != page_) {
        if (!crossing_) crossing_ = addr;
        return false;
    }
    // Latching an offset again replaces its value but does not count twice.
    if (!bytes_[offset]) ++count_;
    bytes_[offset] = value;
    low_ = std::min(low_, offset);
    high_ = std::max(high_, offset);
    return true;
}

void EbdPageLoad::StartStream(uint32_t addr) {
    streaming_ = true;
    streamAt_ = addr;
}

std::optional<uint8_t> EbdPageLoad::At(uint32_t offset) const {
    if (offset >= kPageSize) return std::nullopt;
    return bytes_[offset];
}

}  // namespace bench
