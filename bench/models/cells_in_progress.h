// An erase or a program under way in a flash array, as far as the cells have got. The models
// carry an operation out in their array when it starts and keep the part busy for its typical
// time; this keeps what the cells held before it, so that when the power goes while the part is
// still busy the array can be left part-way, as a real part's would be: the cells the operation
// has reached hold their new value, one cell stands between old and new (some of its bits moved,
// the others not), and the rest still hold what they held. The part is taken to work through its
// cells in address order at an even pace.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace bench {

class CellsInProgress {
  public:
    // Of a cell between old and new, the bits that have moved: the others still hold the old
    // value's bits.
    static constexpr uint8_t kMovedBits = 0xAA;

    // Cells [first, first + count) of `cells` are about to be erased or programmed by an
    // operation that runs from `startUs` until `endUs`; call before the cells are changed.
    void Begin(std::span<uint8_t> cells, uint32_t first, uint32_t count, uint64_t startUs,
               uint64_t endUs);
    // The power goes at `nowUs`: an operation still under way leaves its cells part-way and is
    // forgotten, one already over stays as it is.
    void PowerLost(uint64_t nowUs);

    // The cell a cut at `nowUs` leaves between old and new (the cells before it are done), or
    // the count when the operation is over.
    uint32_t Reached(uint64_t nowUs) const;

  private:
    std::span<uint8_t> cells_;
    uint32_t first_ = 0;
    std::vector<uint8_t> before_;
    uint64_t startUs_ = 0;
    uint64_t endUs_ = 0;
};

}  // namespace bench
