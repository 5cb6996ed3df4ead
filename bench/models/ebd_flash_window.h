// The 16 KiB read window through which newer EC families show their embedded flash array in the
// EC's own address space. While the window is open, reads of its 16 KiB of EC addresses return
// the bytes of one 16 KiB bank of the array; while it is closed the same addresses are the
// chip's ordinary memory. Which bank shows and whether the window is open is held in plain EC
// registers, so this only reads them:
//   - 4F70 family (from the revision its family gives): EC 0x0000-0x3FFF, open while 0xFEA0 has
//     bit 7 set and 0xFEA6 has bit 4 clear; the bank is 0xFEA0 - 0x80;
//   - 4F8x, 4F9x, 6E0x: EC 0x8000-0xBFFF, open while 0x100A holds 0x80; the bank is in 0x100B.
#pragma once

#include <cstdint>
#include <optional>

#include "bench/models/ebd_flash_family.h"
#include "bench/models/ec_chip.h"

namespace bench {

class EbdFlashWindow {
  public:
    static constexpr uint32_t kSize = 0x4000;
    static constexpr uint16_t kRegLowBank = 0xFEA0;
    static constexpr uint8_t kLowBankOpen = 0x80;
    static constexpr uint16_t kRegLowGate = 0xFEA6;
    static constexpr uint8_t kLowGateClosed = 0x10;
    static constexpr uint16_t kRegHighOpen = 0x100A;
    static constexpr uint8_t kHighOpen = 0x80;
    static constexpr uint16_t kRegHighBank = 0x100B;

    // The window of `family` on `chip`; absent (Present() false) when the family or the chip's
    // revision has none.
    EbdFlashWindow(const EbdFlashFamily& family, const EcChip& chip);

    bool Present() const { return kind_ != EbdWindowKind::None; }
    uint16_t Base() const { return base_; }
    bool Covers(uint16_t addr) const {
        return Present() && static_cast<uint16_t>(addr - base_) < kSize;
    }
    // The bank showing now; none while the window is closed.
    std::optional<uint32_t> Bank() const;
    // The array address that EC address `addr` reads now; none when `addr` is outside the window
    // or the window is closed.
    std::optional<uint32_t> ArrayAddress(uint16_t addr) const;

  private:
    const EcChip& chip_;
    EbdWindowKind kind_;
    uint16_t base_ = 0;
};

}  // namespace bench
