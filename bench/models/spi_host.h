// The EC's SPI host controller, as the host sees it through the EC's register space: three
// registers through which a program on the host talks to the SPI flash behind the EC byte by
// byte.
//
//   data-in   (0xFEAB; 0x101D on 4F8x and 4F9x)  the byte the flash returned in the last transfer
//   data-out  (0xFEAC; 0x101E)                   writing a byte clocks it out to the flash and
//                                                clocks the flash's byte in
//   control   (0xFEAD; 0x101F)                   bit 4 chip select (set: the flash is selected;
//                                                clearing it ends the transaction); bit 1 transfer
//                                                busy, read-only; the other bits keep what the host
//                                                writes
//
// A write to data-out starts a transfer that keeps bit 1 set for TransferUs() of the board's
// virtual clock (about the time of eight SPI clocks); data-in holds the new byte once it is over.
// Through an index window, at three port cycles a register access, a host's first poll already
// sees the transfer done. Without chip select the flash ignores the clock and the host reads the
// floating line, FF.
//
// Problems(): data-out written while a transfer is busy (the byte is lost), data-in read while
// busy (the byte of the transfer before is read), a transfer while the flash is not selected, chip
// select released while a transfer is busy; then the flash's own problems.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "bench/models/problem_log.h"
#include "bench/models/spi_flash.h"
#include "platform/virtual_clock.h"

namespace bench {

struct SpiHostLayout {
    uint16_t dataIn;
    uint16_t dataOut;
    uint16_t control;
};

struct SpiHostCounters {
    uint64_t transfers = 0;    // bytes written to data-out and clocked
    uint64_t selects = 0;      // chip select made active
    uint64_t busyPolls = 0;    // control reads that showed a transfer busy
    uint64_t unselected = 0;   // transfers without chip select
};

class SpiHost : public RegisterDevice {
  public:
    static constexpr uint8_t kChipSelect = 0x10;
    static constexpr uint8_t kBusy = 0x02;
    static constexpr uint64_t kDefaultTransferUs = 1;

    // The registers of a chip ID's family.
    static SpiHostLayout LayoutOf(uint16_t chipId);

    // `flash` may be null: nothing answers on the bus.
    SpiHost(plat::VirtualClock& clock, const SpiHostLayout& layout, std::unique_ptr<SpiFlash> flash);

    // Claims the three registers on `chip`.
    void AttachTo(EcChip& chip);

    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override;
    void PowerLost() override {
        if (flash_) flash_->PowerLost();
    }

    const SpiHostLayout& Layout() const { return layout_; }
    SpiFlash* Flash() { return flash_.get(); }
    const SpiFlash* Flash() const { return flash_.get(); }
    // Puts another flash (or none) behind the host; the one before is dropped.
    void SetFlash(std::unique_ptr<SpiFlash> flash);

    bool Selected() const { return (control_ & kChipSelect) != 0; }
    bool Busy() const { return clock_.NowUs() < doneAtUs_; }
    void SetTransferUs(uint64_t us) { transferUs_ = us; }
    uint64_t TransferUs() const { return transferUs_; }
    const SpiHostCounters& Counters() const { return counters_; }

  private:
    uint8_t ReadControl();
    uint8_t ReadDataIn();
    void WriteControl(uint8_t value);
    void WriteDataOut(uint8_t value);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    SpiHostLayout layout_;
    std::unique_ptr<SpiFlash> flash_;
    uint64_t transferUs_ = kDefaultTransferUs;

    uint8_t control_ = 0;  // the host's bits; the busy bit is never stored
    uint8_t dataOut_ = 0;
    uint8_t dataIn_ = 0;    // the byte of the last transfer that is over
    uint8_t incoming_ = 0;  // the byte of the latest transfer, in data-in once it is over
    uint64_t doneAtUs_ = 0;

    SpiHostCounters counters_;
    ProblemLog problems_{"spi host: "};
};

}  // namespace bench
