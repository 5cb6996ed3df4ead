#include "bench/models/spi_host.h"

#include <cstdarg>

namespace bench {
namespace {

constexpr SpiHostLayout kDefaultLayout{0xFEAB, 0xFEAC, 0xFEAD};
// 4F8x and 4F9x keep the SPI host beside their embedded-flash registers.
constexpr SpiHostLayout kHighLayout{0x101D, 0x101E, 0x101F};
constexpr uint16_t kHighFamilies[] = {0x4F80, 0x4F90};

}  // namespace

SpiHostLayout SpiHost::LayoutOf(uint16_t chipId) {
    for (uint16_t family : kHighFamilies) {
        if ((chipId & 0xFFF0) == family) return kHighLayout;
    }
    return kDefaultLayout;
}

SpiHost::SpiHost(plat::VirtualClock& clock, const SpiHostLayout& layout,
                 std::unique_ptr<SpiFlash> flash)
    : clock_(clock), layout_(layout), flash_(std::move(flash)) {}

void SpiHost::AttachTo(EcChip& chip) {
    for (uint16_t reg : {layout_.dataIn, layout_.dataOut, layout_.control})
        chip.AttachRegisters(reg, 1, this);
}

void SpiHost::SetFlash(std::unique_ptr<SpiFlash> flash) {
    flash_ = std::move(flash);
    if (flash_ && Selected()) flash_->Select();
}

std::vector<std::string> SpiHost::Problems() const {
    std::vector<std::string> all = problems_.Lines();
    if (!flash_) return all;
    std::vector<std::string> flash = flash_->Problems();
    all.insert(all.end(), flash.begin(), flash.end());
    return all;
}

uint8_t SpiHost::ReadRegister(uint16_t addr) {
    if (addr == layout_.control) return ReadControl();
    if (addr == layout_.dataIn) return ReadDataIn();
    return dataOut_;
}

void SpiHost::WriteRegister(uint16_t addr, uint8_t value) {
    if (addr == layout_.control) return WriteControl(value);
    if (addr == layout_.dataOut) return WriteDataOut(value);
    // data-in is read-only
}

uint8_t SpiHost::ReadControl() {
    if (!Busy()) return control_;
    ++counters_.busyPolls;
    return control_ | kBusy;
}

// Until the transfer is over data-in still holds the byte of the one before.
uint8_t SpiHost::ReadDataIn() {
    if (!Busy()) return incoming_;
    Problem("data-in %04X read while a transfer is busy", layout_.dataIn);
    return dataIn_;
}

void SpiHost::WriteControl(uint8_t value) {
    const bool was = Selected();
    control_ = value & ~kBusy;
    const bool now = Selected();
    if (was == now) return;
    if (!now && Busy()) Problem("chip select released while a transfer is busy");
    if (now) ++counters_.selects;
    if (!flash_) return;
    if (now) return flash_->Select();
    flash_->Deselect();
}

void SpiHost::WriteDataOut(uint8_t value) {
    if (Busy()) {
        Problem("data-out %04X written with %02X while a transfer is busy; the byte is lost",
                layout_.dataOut, value);
        return;
    }
    dataOut_ = value;
    dataIn_ = incoming_;  // the transfer before is over
    ++counters_.transfers;
    incoming_ = SpiFlash::kFloating;
    if (!Selected()) {
        ++counters_.unselected;
        Problem("data-out %04X written with %02X while the flash is not selected (control %02X)",
                layout_.dataOut, value, control_);
    } else if (flash_) {
        incoming_ = flash_->Exchange(value);
    }
    doneAtUs_ = clock_.NowUs() + transferUs_;
}

void SpiHost::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
