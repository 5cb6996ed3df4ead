#include "bench/harness/fault_reach.h"

namespace bench {

FaultReach::FaultReach(Board& board)
    : board_(board), window_(*board.Find<IndexWindow>()), lastWrite_(0x10000, -1) {}

void FaultReach::See(const PortEvent& e) {
    const bool faulted = board_.Faults().Fired() > fired_;
    fired_ = board_.Faults().Fired();
    if (faulted) faultedOp_ = e;
    const int offset = e.port - window_.Base();
    const auto value = static_cast<uint8_t>(e.value);
    if (e.write && offset == 1) high_ = value;
    if (e.write && offset == 2) low_ = value;
    if (offset != 3) return;
    const auto meant = static_cast<uint16_t>(high_ << 8 | low_);
    const int previous = lastWrite_[meant];
    lastWrite_[meant] = e.write ? value : -1;
    if (!faulted && meant == window_.Address()) return;
    reached_.push_back({meant, window_.Address(), e.write, value, previous});
}

bool FaultReach::FaultMetDataRead() const {
    return faultedOp_ && !faultedOp_->write && faultedOp_->port == window_.Base() + 3;
}

bool FaultReach::Silenced() const {
    return board_.Bus().IsSilenced(&window_);
}

}  // namespace bench
