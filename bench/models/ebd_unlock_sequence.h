// The write sequence that opens a locked embedded-flash array for erase and program: 0x10 to
// 0x1021, the part's unlock value to 0x1024, 0x80 to 0x1000 and 0x00 to 0x1001, in that order.
// Writes to other registers in between do not matter; a wrong write to one of the four starts
// the sequence over (a write of its first step counts as that step). Once open, the array stays
// open for as long as the part is powered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bench {

class EbdUnlockSequence {
  public:
    static constexpr std::array<uint16_t, 4> kRegisters{0x1021, 0x1024, 0x1000, 0x1001};

    explicit EbdUnlockSequence(uint8_t unlockValue);

    static bool IsSequenceRegister(uint16_t addr);
    // A host write to one of kRegisters. True when it completed the sequence.
    bool Saw(uint16_t addr, uint8_t value);
    bool Unlocked() const { return unlocked_; }

  private:
    bool IsStep(size_t step, uint16_t addr, uint8_t value) const;

    std::array<uint8_t, 4> values_;
    size_t step_ = 0;
    bool unlocked_ = false;
};

}  // namespace bench
