#include "bench/models/smbus_pin_link.h"

#include <cstdarg>

namespace bench {
namespace {

constexpr uint8_t kSdaPins = kPinDo | kPinDi;

}  // namespace

SmbusPinLink::SmbusPinLink(SmbusSegment& segment, std::unique_ptr<SmbusSegment> owned)
    : segment_(segment), owned_(std::move(owned)) {}

void SmbusPinLink::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

// The adapter's side of SDA: high unless one of its SDA pins drives it low.
bool SmbusPinLink::HostSda() const {
    const uint8_t driven = hostDir_ & kSdaPins;
    return (hostValue_ & driven) == driven;
}

uint8_t SmbusPinLink::Levels() const {
    uint8_t levels = static_cast<uint8_t>((0xFF & ~hostDir_) | (hostValue_ & hostDir_));
    levels = static_cast<uint8_t>(scl_ ? levels | kPinSck : levels & ~kPinSck);
    return static_cast<uint8_t>(sda_ ? levels | kSdaPins : levels & ~kSdaPins);
}

void SmbusPinLink::Drive(uint8_t value, uint8_t dir, PinTime) {
    hostValue_ = value;
    hostDir_ = dir;
    const bool scl = (dir & kPinSck) == 0 || (value & kPinSck) != 0;
    const bool sda = Sda();
    if (scl != scl_ && sda != sda_) Problem("SCL and SDA changed in one step");
    if (sda != sda_) {
        sda_ = sda;
        if (scl_ && sda) Stop();
        if (scl_ && !sda) Start();
    }
    if (scl != scl_) {
        scl_ = scl;
        if (scl) {
            Rising();
        } else {
            Falling();
        }
    }
    sda_ = Sda();
}

void SmbusPinLink::EndRead(const char* how) {
    if (state_ == State::Read && bits_ == 0 && ackedLast_)
        Problem("a read ended by a %s after an ACK: the last byte read must be NACKed", how);
}

// A start inside a transaction is a repeated start: the slave that acknowledged it stays in it
// and sees the next address.
void SmbusPinLink::Start() {
    EndRead("start");
    ++counters_.starts;
    state_ = State::Address;
    pullLow_ = false;
    ackedLast_ = false;
    bits_ = 0;
    shift_ = 0;
    conflictNoted_ = false;
}

void SmbusPinLink::Stop() {
    EndRead("stop");
    if (device_) device_->Stop();
    device_ = nullptr;
    state_ = State::Idle;
    pullLow_ = false;
}

void SmbusPinLink::BeginReadByte() {
    state_ = State::Read;
    bits_ = 0;
    out_ = device_->Read(false);
    ++counters_.bytes;
    pullLow_ = !(out_ & 0x80);
}

void SmbusPinLink::Rising() {
    if (pullLow_ && (hostDir_ & hostValue_ & kSdaPins) && !conflictNoted_) {
        Problem("the adapter drives SDA high while a slave holds it low");
        conflictNoted_ = true;
    }
    switch (state_) {
        case State::Address:
        case State::Write:
            if (bits_ >= 8) return;
            shift_ = static_cast<uint8_t>(shift_ << 1 | (Sda() ? 1 : 0));
            ++bits_;
            return;
        case State::HostAck:
            hostAck_ = !HostSda();
            return;
        default:
            return;
    }
}

// The address is complete: the slave there acknowledges it, or nobody does and the wire waits
// for the next start or the stop. A slave of an earlier start in this transaction that is not
// addressed again has its transaction ended.
void SmbusPinLink::Addressed() {
    SmbusDevice* device = segment_.At(shift_);
    if (device_ && device_ != device) device_->Stop();
    device_ = nullptr;
    reading_ = (shift_ & 0x01) != 0;
    if (!device || !device->Start(reading_)) {
        state_ = State::Waiting;
        return;
    }
    device_ = device;
    ++counters_.acknowledged;
    pullLow_ = true;
    state_ = State::AckToHost;
}

void SmbusPinLink::Written() {
    ++counters_.bytes;
    if (!device_->Write(shift_)) {
        state_ = State::Waiting;
        return;
    }
    pullLow_ = true;
    state_ = State::AckToHost;
}

void SmbusPinLink::Falling() {
    switch (state_) {
        case State::Address:
            if (bits_ == 8) Addressed();
            return;
        case State::Write:
            if (bits_ == 8) Written();
            return;
        case State::AckToHost:
            pullLow_ = false;
            if (reading_) return BeginReadByte();
            state_ = State::Write;
            bits_ = 0;
            shift_ = 0;
            return;
        case State::Read:
            if (++bits_ == 8) {
                pullLow_ = false;
                state_ = State::HostAck;
                return;
            }
            pullLow_ = !((out_ << bits_) & 0x80);
            return;
        case State::HostAck:
            ackedLast_ = hostAck_;
            if (hostAck_) return BeginReadByte();
            state_ = State::Waiting;
            return;
        default:
            return;
    }
}

}  // namespace bench
