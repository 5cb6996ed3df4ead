/*
 * Follows the host's register writes one step at a time and latches the unlocked state after the
 * fourth matching one.
 */
#include "bench/models/ebd_unlock_sequence.h"

#include <algorithm>

namespace bench {

EbdUnlockSequence::EbdUnlockSequence(uint8_t unlockValue)
    : values_{0x10, unlockValue, 0x80, 0x00} {}

bool EbdUnlockSequence::IsSequenceRegister(uint16_t addr) {
    return std::find(kRegisters.begin(), kRegisters.end(), addr) != kRegisters.end();
}

bool EbdUnlockSequence::IsStep(size_t step, uint16_t addr, uint8_t value) const {
    return kRegisters[step] == addr && values_[step] == value;
}

bool EbdUnlockSequence::Saw(uint16_t addr, uint8_t value) {
    if (IsStep(step_, addr, value)) {
        ++step_;
    } else {
        step_ = IsStep(0, addr, value) ? 1 : 0;
    }
    if (step_ < kRegisters.size()) return false;
    // Back to zero, because IsStep would otherwise index past the arrays on the next write; a
    // later full run returns false.
    step_ = 0;
    const bool completed = !unlocked_;
    unlocked_ = true;
    return completed;
}

}  // namespace bench
