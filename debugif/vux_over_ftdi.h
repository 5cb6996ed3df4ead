// What the two FTDI carriers share: the adapter each owns, the record of every command of the
// open transaction with the bytes its answer takes, and the buffer the whole transaction's
// answers are read into before they are parsed.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "debugif/small_buffer.h"
#include "debugif/vux.h"
#include "platform/platform.h"

template <class Adapter>
class CVuxOverFtdi : public CVux {
  public:
    int ExecuteOne(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return 0; }
    int IsConnected() override { return adapter_ != nullptr; }

    // Creates and opens the adapter. From here until the link is closed the target may hold
    // what the session changed (the interface enabled, 0x1437), so an interrupt (Ctrl-C) waits:
    // the program winds down and the close puts the target back before it is honoured.
    int Attach(const char* serial) {
        if (!holding_) plat::HoldInterrupts();
        holding_ = true;
        adapter_.reset(new (std::nothrow) Adapter());
        return adapter_ && adapter_->Open(serial);
    }

  protected:
    // The session's end, then the adapter closed and forgotten; 0 when the session's end failed.
    int CloseLink() {
        int ok = 1;
        if (opened_) {
            opened_ = 0;
            ok = CloseSession();
        }
        if (adapter_) {
            if (adapter_->IsOpen()) adapter_->Close();
            adapter_.reset();
        }
        // Last: a pending interrupt is honoured here and ends the program.
        if (holding_) {
            holding_ = false;
            plat::ReleaseInterrupts();
        }
        return ok;
    }

    void ClearRecords() {
        records_.Clear();
        totalRx_ = 0;
    }
    void AddRecord(int32_t ack, int32_t respLen, int32_t rx) {
        records_.PushBack(VuxRecord{ack, respLen, rx});
        totalRx_ += rx;
    }
    // Room for every answer of the transaction.
    uint8_t* ReceiveBuffer() {
        received_.Resize(static_cast<size_t>(totalRx_));
        return received_.data();
    }
    uint32_t TotalRx() const { return static_cast<uint32_t>(totalRx_); }
    // The answers read into the receive buffer, into `out`.
    int ParseReceived(uint8_t* out, int32_t outLen) {
        if (totalRx_ == 0) return 1;
        return ParseResponses({records_.data(), records_.size()}, received_.data(), out, outLen);
    }

    // Delay's writes at the adapter's clock, each lasting `clocksPerWrite` bus clocks.
    void QueueDelay(uint32_t us, uint32_t clocksPerWrite) {
        uint32_t clockKHz = static_cast<uint32_t>(adapter_->ClockKHz());
        QueueDelayWrites(DelayWriteCount(clockKHz, us, clocksPerWrite));
    }

    std::unique_ptr<Adapter> adapter_;

  private:
    bool holding_ = false;  // interrupts held for the session
    SmallBuffer<VuxRecord, 4> records_;
    int32_t totalRx_ = 0;
    SmallBuffer<uint8_t, 4> received_;
};
