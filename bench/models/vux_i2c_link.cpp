#include "bench/models/vux_i2c_link.h"

#include <cstdarg>

namespace bench {
namespace {

constexpr uint8_t kSdaPins = kPinDo | kPinDi;

}  // namespace

VuxI2cLink::VuxI2cLink(std::unique_ptr<VuxTarget> target, uint8_t address)
    : target_(std::move(target)), address_(static_cast<uint8_t>(address & 0xFE)) {}

void VuxI2cLink::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

std::vector<std::string> VuxI2cLink::Problems() const {
    std::vector<std::string> all = problems_.Lines();
    std::vector<std::string> target = target_->Problems();
    all.insert(all.end(), target.begin(), target.end());
    return all;
}

// The adapter's side of SDA: high unless one of its SDA pins drives it low.
bool VuxI2cLink::HostSda() const {
    const uint8_t driven = hostDir_ & kSdaPins;
    return (hostValue_ & driven) == driven;
}

uint8_t VuxI2cLink::Levels() const {
    uint8_t levels = static_cast<uint8_t>((0xFF & ~hostDir_) | (hostValue_ & hostDir_));
    levels = static_cast<uint8_t>(scl_ ? levels | kPinSck : levels & ~kPinSck);
    return static_cast<uint8_t>(sda_ ? levels | kSdaPins : levels & ~kSdaPins);
}

void VuxI2cLink::Drive(uint8_t value, uint8_t dir, PinTime at) {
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
            Rising(at);
        } else {
            Falling();
        }
    }
    sda_ = Sda();
}

void VuxI2cLink::EndRead(const char* how) {
    if ((state_ == State::Read && bits_ == 0 && ackedLast_))
        Problem("a read ended by a %s after an ACK: the last byte read must be NACKed", how);
}

void VuxI2cLink::Start() {
    EndRead("start");
    if (state_ != State::Idle) target_->EndCommand();
    state_ = State::Address;
    pullLow_ = false;
    bits_ = 0;
    shift_ = 0;
    firstRead_ = true;
    conflictNoted_ = false;
}

void VuxI2cLink::Stop() {
    EndRead("stop");
    target_->EndCommand();
    target_->DropAnswer();
    state_ = State::Idle;
    pullLow_ = false;
}

void VuxI2cLink::BeginReadByte() {
    state_ = State::Read;
    bits_ = 0;
    settled_ = false;
    out_ = target_->Preview();
    pullLow_ = !(out_ & 0x80);
}

void VuxI2cLink::Rising(PinTime at) {
    if (pullLow_ && (hostDir_ & hostValue_ & kSdaPins) && !conflictNoted_) {
        Problem("the adapter drives SDA high while the interface holds it low");
        conflictNoted_ = true;
    }
    switch (state_) {
        case State::Address:
        case State::Write:
            if (bits_ >= 8) return;
            shift_ = static_cast<uint8_t>(shift_ << 1 | (Sda() ? 1 : 0));
            if (++bits_ == 8) byteAt_ = at;
            return;
        case State::Read:
            if (bits_ != 0 || settled_) return;
            if (firstRead_ && !target_->HasAnswer()) Problem("a read with no answer waiting");
            firstRead_ = false;
            out_ = target_->Send(at);
            settled_ = true;
            ++counters_.bytes;
            pullLow_ = !(out_ & 0x80);
            return;
        case State::HostAck:
            hostAck_ = !HostSda();
            return;
        default:
            return;
    }
}

void VuxI2cLink::Falling() {
    switch (state_) {
        case State::Address:
            if (bits_ < 8) return;
            if ((shift_ & 0xFE) != address_ || target_->Silent()) {
                state_ = State::Done;
                return;
            }
            ++counters_.frames;
            reading_ = (shift_ & 0x01) != 0;
            pullLow_ = true;
            state_ = State::AckToHost;
            return;
        case State::Write:
            if (bits_ < 8) return;
            ++counters_.bytes;
            target_->Receive(shift_, byteAt_);
            pullLow_ = true;
            state_ = State::AckToHost;
            return;
        case State::AckToHost:
            pullLow_ = false;
            ackedLast_ = false;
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
            state_ = State::Done;
            return;
        default:
            return;
    }
}

}  // namespace bench
