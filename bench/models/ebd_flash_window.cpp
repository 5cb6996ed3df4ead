/*
 * Settles once, at construction, which window the chip has, and then reads the chip's registers
 * afresh on every call, so a bank switch shows at once. ArrayAddress joins the address check with
 * Bank's answer.
 */
#include "bench/models/ebd_flash_window.h"

namespace bench {
namespace {

constexpr uint16_t kLowBase = 0x0000;
constexpr uint16_t kHighBase = 0x8000;

EbdWindowKind KindOn(const EbdFlashFamily& family, const EcChip& chip) {
    if (chip.Revision() < family.windowMinRevision) return EbdWindowKind::None;
    return family.window;
}

}  // namespace

EbdFlashWindow::EbdFlashWindow(const EbdFlashFamily& family, const EcChip& chip)
    : chip_(chip), kind_(KindOn(family, chip)) {
    base_ = kind_ == EbdWindowKind::LowBanks ? kLowBase : kHighBase;
}

std::optional<uint32_t> EbdFlashWindow::Bank() const {
    if (kind_ == EbdWindowKind::LowBanks) {
        const uint8_t bank = chip_.Peek(kRegLowBank);
        if (!(bank & kLowBankOpen) || (chip_.Peek(kRegLowGate) & kLowGateClosed)) return {};
        // Register value 0x83 gives bank 3.
        return bank & ~kLowBankOpen;
    }
    if (kind_ == EbdWindowKind::HighBanks) {
        if (chip_.Peek(kRegHighOpen) != kHighOpen) return {};
        return chip_.Peek(kRegHighBank);
    }
    return {};
}

std::optional<uint32_t> EbdFlashWindow::ArrayAddress(uint16_t addr) const {
    if (!Covers(addr)) return {};
    std::optional<uint32_t> bank = Bank();
    if (!bank) return {};
    // In the high window, bank 3 and address 0x9234 give 0xC000 + 0x1234 = 0xD234.
    return *bank * kSize + (addr - base_);
}

}  // namespace bench
