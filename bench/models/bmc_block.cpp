#include "bench/models/bmc_block.h"

#include <cstdarg>

namespace bench {

BmcBlock::BmcBlock(CcLine& line, std::function<PinTime()> now, std::function<bool()> firmwareRuns)
    : line_(line), now_(std::move(now)), firmwareRuns_(std::move(firmwareRuns)) {
    line_.Connect(CcSide::Bridge, this);
}

void BmcBlock::Attach(EcChip& chip) {
    chip.AttachRegisters(kFirst, kCount, this);
}

void BmcBlock::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

uint8_t BmcBlock::Peek(uint16_t addr) {
    return ReadRegister(addr);
}

uint8_t BmcBlock::ReadRegister(uint16_t addr) {
    const PinTime now = now_();
    line_.Settle(now);
    switch (addr) {
        case kRegEvents:
            return events_;
        case kRegStatus: {
            uint8_t live = line_.Busy(now) ? kCcBusy : 0;
            if (now >= goodCrcFrom_ && now < goodCrcUntil_) live |= kSendingGoodCrc;
            return static_cast<uint8_t>(live | latched_);
        }
        case kRegStart:
            return static_cast<uint8_t>((Reg(kRegStart) & 0x70) | (sending_ ? 0x01 : 0));
        default:
            return Reg(addr);
    }
}

void BmcBlock::WriteRegister(uint16_t addr, uint8_t value) {
    const PinTime now = now_();
    line_.Settle(now);
    switch (addr) {
        case kRegEvents:
            events_ &= static_cast<uint8_t>(~value);
            return;
        case kRegStatus:
            latched_ &= static_cast<uint8_t>(~(value & kLatchedStatus));
            return;
        case kRegStart:
            Reg(kRegStart) = static_cast<uint8_t>(value & 0x70);
            if (value & 0x01) Start(value, now);
            return;
        default:
            Reg(addr) = value;
    }
}

bool BmcBlock::Detects(Sop sop) const {
    const uint8_t bit = sop == Sop::Prime ? 0x02 : 0x04;
    return (regs_[kRegReceiver - kFirst] & 0x01) && (regs_[0] & bit);
}

PdMessage BmcBlock::TransmitBuffer(Sop sop) const {
    PdMessage m;
    m.sop = sop;
    const size_t h = kRegTxHeader - kFirst;
    m.header = static_cast<uint16_t>(regs_[h] << 8 | regs_[h + 1]);
    for (size_t i = 0; i < m.ObjectCount(); ++i) {
        const size_t at = h + 2 + 4 * i;
        m.objects.push_back(uint32_t{regs_[at]} | uint32_t{regs_[at + 1]} << 8 |
                            uint32_t{regs_[at + 2]} << 16 | uint32_t{regs_[at + 3]} << 24);
    }
    return m;
}

void BmcBlock::Start(uint8_t value, PinTime at) {
    const uint8_t kind = value >> 4 & 0x07;
    if (!(regs_[0] & 0x01)) {
        Problem("transmit start %02X with the transmitter off (0600 bit 0 clear)", value);
        return;
    }
    if (kind > 1) {
        Problem("transmit start %02X on SOP* %u, which the block has not", value, kind);
        return;
    }
    if (sending_) {
        Problem("transmit start %02X while a message is still being sent", value);
        return;
    }
    if (firmwareRuns_ && firmwareRuns_() && !warnedFirmware_) {
        Problem(
            "transmit start %02X while the chip's 8051 runs its firmware, which uses the block "
            "too (halt it first)",
            value);
        warnedFirmware_ = true;
    }
    const PdMessage message = TransmitBuffer(kind ? Sop::DoublePrime : Sop::Prime);
    if (line_.Busy(at)) {
        line_.Discarded(message, at);
        Raise(kTxDiscarded, at);
        return;
    }
    sending_ = true;
    awaitingCrc_ = false;
    const uint64_t mine = ++sent_;
    const PinTime end = line_.Send(CcSide::Bridge, message, at + kStartTime);
    line_.At(end, [this, end, mine] {
        if (mine != sent_) return;
        sending_ = false;
        awaitingCrc_ = true;
        Raise(kTxDone, end);
    });
    line_.At(end + kReceiveTime, [this, end, mine] {
        if (mine != sent_ || !awaitingCrc_) return;
        awaitingCrc_ = false;
        Raise(kNoGoodCrc, end + kReceiveTime);
    });
}

void BmcBlock::Arrived(const PdMessage& message, PinTime end, uint8_t flaws) {
    if (!Detects(message.sop)) return;
    latched_ |= static_cast<uint8_t>(flaws & kLatchedStatus);
    if (message.IsGoodCrc()) {
        if (!awaitingCrc_) return;
        awaitingCrc_ = false;
        Reg(kRegGoodCrc) = static_cast<uint8_t>(message.header >> 8);
        Reg(kRegGoodCrc + 1) = static_cast<uint8_t>(message.header);
        return Raise(kGoodCrcReceived, end);
    }
    TakeMessage(message, end);
    goodCrcFrom_ = end;
    goodCrcUntil_ = line_.Send(CcSide::Bridge, GoodCrcFor(message, false), end + kTurnaround);
    Raise(kReceived, end);
}

void BmcBlock::TakeMessage(const PdMessage& message, PinTime) {
    const size_t n = message.objects.size();
    Reg(kRegRxPacket) = static_cast<uint8_t>(n | static_cast<uint8_t>(message.sop) << 4);
    Reg(kRegRxPacket + 1) = static_cast<uint8_t>(2 + 4 * n);
    Reg(kRegRxHeader) = static_cast<uint8_t>(message.header >> 8);
    Reg(kRegRxHeader + 1) = static_cast<uint8_t>(message.header);
    for (size_t i = 0; i < n && i < 7; ++i) {
        for (size_t b = 0; b < 4; ++b)
            Reg(static_cast<uint16_t>(kRegRxHeader + 2 + 4 * i + b)) =
                static_cast<uint8_t>(message.objects[i] >> (8 * b));
    }
}

void BmcBlock::Raise(uint8_t events, PinTime at) {
    events_ |= events;
    if (!firmwareRuns_ || !firmwareRuns_()) return;
    // The firmware's interrupt handler takes the event a moment later, and with it the message.
    line_.At(at + kServiceTime, [this] {
        if (!firmwareRuns_()) return;
        ++services_;
        if (events_ & kReceived) Reg(kRegRxPacket) = 0;
        events_ = 0;
    });
}

}  // namespace bench
