// The registers that answer slowly over the debug interface, per chip family: the carriers give
// a command that touches one of them more time before its answer is due.
#include <algorithm>
#include <span>

#include "debugif/vux.h"
#include "platform/platform.h"

namespace {

struct ChipMatch {
    uint16_t id;
    uint16_t mask;

    bool Matches(uint16_t chipId) const { return (chipId & mask) == id; }
};

constexpr uint16_t kWhole = 0xFFFF;
constexpr uint16_t kMasked = 0xFFF0;

// Chips whose registers all answer in time.
constexpr ChipMatch kNoSlowChips[] = {{0x0C50, kMasked}, {0x7B50, kMasked}};

// Chips with slow registers in the 0xFCxx/0xFDxx block; the 5D10 is known by its low three
// digits alone.
constexpr ChipMatch kBlockFcFdChips[] = {
    {0x7D80, kMasked}, {0x7D90, kMasked}, {0x0D10, 0x0FFF}, {0x4F70, kMasked}, {0x4F80, kMasked},
    {0x4F90, kMasked}, {0x5D20, kMasked}, {0x7A46, kWhole}, {0x7DA0, kMasked}, {0x6E00, kMasked},
};
constexpr SlowRange kBlockFcFdRanges[] = {{0xFCB0, 0xFCCF}, {0xFD00, 0xFDFF}};

// Of those, the chips that also have slow registers at 0x04xx, 0x05xx and 0x08xx.
constexpr ChipMatch kLowBlockChips[] = {
    {0x4F80, kMasked}, {0x4F90, kMasked}, {0x7DA0, kMasked},
    {0x5D20, kMasked}, {0x7A46, kWhole},  {0x6E00, kMasked},
};
constexpr SlowRange kLowBlockRanges[] = {{0x0400, 0x04FF}, {0x0500, 0x05FF}, {0x0800, 0x08FF}};

bool AnyMatches(std::span<const ChipMatch> chips, uint16_t chipId) {
    return std::any_of(chips.begin(), chips.end(),
                       [chipId](const ChipMatch& chip) { return chip.Matches(chipId); });
}

}  // namespace

// A chip of no known family leaves the ranges unbuilt, so that every read stays slow.
int CVux::BuildSlowRegRanges() {
    slowRanges_.clear();
    slowRangesBuilt_ = AnyMatches(kNoSlowChips, chipId_) || AnyMatches(kBlockFcFdChips, chipId_);
    if (!slowRangesBuilt_) {
        if (!quiet) plat::Printf("BuildSlowRegRanges(): unknown chip %04X\n", chipId_);
        return 0;
    }
    if (AnyMatches(kBlockFcFdChips, chipId_)) {
        slowRanges_.assign(std::begin(kBlockFcFdRanges), std::end(kBlockFcFdRanges));
    }
    if (AnyMatches(kLowBlockChips, chipId_)) {
        slowRanges_.insert(slowRanges_.end(), std::begin(kLowBlockRanges),
                           std::end(kLowBlockRanges));
    }
    return 1;
}
