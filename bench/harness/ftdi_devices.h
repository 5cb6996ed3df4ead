// The FTDI device interface (debugif/ftdi_device.h) over a board's FTDI chips, as FTDI's driver
// presents them: the device list holds every channel of every chip on the USB, chip by chip in
// the order they were added, channel A first; a handle stands for one open channel. A board
// installs it with its ports and clock (Board::Install), so that a tool on the bench finds the
// board's adapters and never the machine's.
//
//   bench::Board board;
//   bench::FtdiChip& chip = board.AddFtdiChip({bench::FtdiType::Ft2232H});
//   const ftdi::DeviceOps& ops = board.FtdiDevices().Ops();
//   uint32_t n = 0; ops.count(ops.ctx, &n);    // 2: channels A and B
//
// Time: the list costs kListUs of the board's clock; the other calls cost what the chip's
// channel says (ftdi_chip.h). A handle that is not one the list gave fails with
// kFtInvalidHandle.
//
// A call budget guards against a program that never stops calling (a retry without a time-out
// on a dead adapter), as the port bus's operation budget does: past it every call fails with
// kFtIoError and costs PortBus::kOverBudgetCostUs, and PortBus::kAbortAfterOps calls further on
// the call throws BusAborted, which RunProgram catches.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/models/ftdi_chip.h"
#include "debugif/ftdi_device.h"
#include "platform/virtual_clock.h"

namespace bench {

class FtdiDeviceList {
  public:
    static constexpr uint64_t kListUs = 1000;

    explicit FtdiDeviceList(plat::VirtualClock& clock);
    FtdiDeviceList(const FtdiDeviceList&) = delete;
    FtdiDeviceList& operator=(const FtdiDeviceList&) = delete;

    // Puts `chip` (not owned) on the USB.
    void Add(FtdiChip& chip) { chips_.push_back(&chip); }
    // The channels of the chips that are plugged in, in the driver's order.
    std::vector<FtdiChannel*> Listed() const;
    // The channel behind a handle the list gave, or null.
    FtdiChannel* ChannelOf(ftdi::Handle handle) const;

    // Calls made through Ops() so far.
    uint64_t Calls() const { return calls_; }
    // At most `maxCalls` more calls (0: no budget).
    void SetCallBudget(uint64_t maxCalls);
    bool BudgetExceeded() const { return budgetExceeded_; }
    // The host is interrupted (as by Ctrl-C: plat::RaiseInterrupt) at the `nth` call from now;
    // 0 cancels.
    void InterruptAt(uint64_t nth) { interruptAt_ = nth ? calls_ + nth : 0; }

    const ftdi::DeviceOps& Ops() const { return ops_; }

  private:
    static FtdiDeviceList& Self(void* ctx) { return *static_cast<FtdiDeviceList*>(ctx); }
    // Counts a call; false once the budget is spent (the call then fails).
    bool Charge();
    // The channel a call goes to, when the budget allows the call.
    FtdiChannel* Serve(ftdi::Handle handle, int& status);
    static int Load(void* ctx);
    static int Count(void* ctx, uint32_t* devices);
    static int Open(void* ctx, uint32_t index, ftdi::Handle* handle);
    static int Info(void* ctx, ftdi::Handle handle, ftdi::DeviceInfo* info);
    static int Close(void* ctx, ftdi::Handle handle);
    static int SetLatency(void* ctx, ftdi::Handle handle, uint8_t ms);
    static int SetBitMode(void* ctx, ftdi::Handle handle, uint8_t mask, uint8_t mode);
    static int Write(void* ctx, ftdi::Handle handle, const uint8_t* bytes, uint32_t len,
                     uint32_t* written);
    static int QueueStatus(void* ctx, ftdi::Handle handle, uint32_t* waiting);
    static int Read(void* ctx, ftdi::Handle handle, uint8_t* buf, uint32_t len, uint32_t* got);

    plat::VirtualClock& clock_;
    std::vector<FtdiChip*> chips_;
    uint64_t calls_ = 0;
    uint64_t budget_ = 0;  // 0: none; else the call count that ends it
    bool budgetExceeded_ = false;
    uint64_t interruptAt_ = 0;  // 0: none; else the call count at which it comes
    ftdi::DeviceOps ops_;
};

}  // namespace bench
