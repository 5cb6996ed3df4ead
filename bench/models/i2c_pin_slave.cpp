#include "bench/models/i2c_pin_slave.h"

#include <cstdarg>

namespace bench {
namespace {

constexpr uint8_t kSdaPins = kPinDo | kPinDi;

}  // namespace

I2cPinSlave::I2cPinSlave(std::string lead, const char* holder)
    : holder_(holder), problems_(std::move(lead)) {}

void I2cPinSlave::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

// The adapter's side of SDA: high unless one of its SDA pins drives it low.
bool I2cPinSlave::HostSda() const {
    const uint8_t driven = hostDir_ & kSdaPins;
    return (hostValue_ & driven) == driven;
}

uint8_t I2cPinSlave::Levels() const {
    uint8_t levels = static_cast<uint8_t>((0xFF & ~hostDir_) | (hostValue_ & hostDir_));
    levels = static_cast<uint8_t>(scl_ ? levels | kPinSck : levels & ~kPinSck);
    return static_cast<uint8_t>(sda_ ? levels | kSdaPins : levels & ~kSdaPins);
}

void I2cPinSlave::Drive(uint8_t value, uint8_t dir, PinTime at) {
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

void I2cPinSlave::EndRead(const char* how) {
    if (state_ == State::Read && bits_ == 0 && ackedLast_)
        Problem("a read ended by a %s after an ACK: the last byte read must be NACKed", how);
}

void I2cPinSlave::Start() {
    EndRead("start");
    Started(state_ != State::Idle);
    state_ = State::Address;
    pullLow_ = false;
    ackedLast_ = false;
    bits_ = 0;
    shift_ = 0;
    conflictNoted_ = false;
}

void I2cPinSlave::Stop() {
    EndRead("stop");
    Stopped();
    state_ = State::Idle;
    pullLow_ = false;
}

void I2cPinSlave::BeginReadByte() {
    state_ = State::Read;
    bits_ = 0;
    settled_ = false;
    out_ = NextRead();
    pullLow_ = !(out_ & 0x80);
}

void I2cPinSlave::Rising(PinTime at) {
    if (pullLow_ && (hostDir_ & hostValue_ & kSdaPins) && !conflictNoted_) {
        Problem("the adapter drives SDA high while %s holds it low", holder_);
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
            settled_ = true;
            out_ = FirstBitClocked(out_, at);
            pullLow_ = !(out_ & 0x80);
            return;
        case State::HostAck:
            hostAck_ = !HostSda();
            return;
        default:
            return;
    }
}

// After the ninth clock the slave either acknowledged the byte (AckToHost) or waits for the next
// start or the stop.
void I2cPinSlave::Falling() {
    switch (state_) {
        case State::Address:
            if (bits_ < 8) return;
            reading_ = (shift_ & 0x01) != 0;
            pullLow_ = Addressed(shift_);
            state_ = pullLow_ ? State::AckToHost : State::Waiting;
            return;
        case State::Write:
            if (bits_ < 8) return;
            pullLow_ = Written(shift_, byteAt_);
            state_ = pullLow_ ? State::AckToHost : State::Waiting;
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
            state_ = State::Waiting;
            return;
        default:
            return;
    }
}

}  // namespace bench
