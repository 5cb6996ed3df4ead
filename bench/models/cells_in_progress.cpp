#include "bench/models/cells_in_progress.h"

#include <algorithm>

namespace bench {

void CellsInProgress::Begin(std::span<uint8_t> cells, uint32_t first, uint32_t count,
                            uint64_t startUs, uint64_t endUs) {
    first = static_cast<uint32_t>(std::min<size_t>(first, cells.size()));
    count = static_cast<uint32_t>(std::min<size_t>(count, cells.size() - first));
    cells_ = cells;
    first_ = first;
    before_.assign(cells.begin() + first, cells.begin() + first + count);
    startUs_ = startUs;
    endUs_ = endUs;
}

uint32_t CellsInProgress::Reached(uint64_t nowUs) const {
    const auto count = static_cast<uint32_t>(before_.size());
    if (nowUs >= endUs_) return count;
    const uint64_t elapsed = nowUs > startUs_ ? nowUs - startUs_ : 0;
    return static_cast<uint32_t>(elapsed * count / (endUs_ - startUs_));
}

void CellsInProgress::PowerLost(uint64_t nowUs) {
    const uint32_t reached = Reached(nowUs);
    const auto count = static_cast<uint32_t>(before_.size());
    if (reached < count) {
        uint8_t& cell = cells_[first_ + reached];
        const uint8_t old = before_[reached];
        cell = static_cast<uint8_t>((cell & kMovedBits) | (old & ~kMovedBits));
        std::copy(before_.begin() + reached + 1, before_.end(),
                  cells_.begin() + first_ + reached + 1);
    }
    before_.clear();
}

}  // namespace bench
