#include "bench/models/vux_spi_link.h"

#include <cstdarg>

namespace bench {

VuxSpiLink::VuxSpiLink(std::unique_ptr<VuxTarget> target) : target_(std::move(target)) {}

void VuxSpiLink::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

std::vector<std::string> VuxSpiLink::Problems() const {
    std::vector<std::string> all = problems_.Lines();
    std::vector<std::string> target = target_->Problems();
    all.insert(all.end(), target.begin(), target.end());
    return all;
}

uint8_t VuxSpiLink::Levels() const {
    // Undriven: chip select and MISO pulled up, SCK and MOSI low.
    uint8_t levels = static_cast<uint8_t>(~(kPinSck | kPinDo));
    if (Answering() && !(out_ & 0x80)) levels &= static_cast<uint8_t>(~kPinDi);
    return static_cast<uint8_t>((levels & ~hostDir_) | (hostValue_ & hostDir_));
}

void VuxSpiLink::Drive(uint8_t value, uint8_t dir, PinTime at) {
    hostValue_ = value;
    hostDir_ = dir;
    const bool cs = (dir & kPinCs) == 0 || (value & kPinCs) != 0;
    const bool sck = (dir & kPinSck) != 0 && (value & kPinSck) != 0;
    const bool mosi = (dir & kPinDo) != 0 && (value & kPinDo) != 0;
    if (cs != cs_) {
        cs_ = cs;
        if (cs) {
            Deselect();
        } else {
            Select(sck);
        }
    }
    if (selected_ && (dir & kPinDi) && !misoNoted_) {
        Problem("the adapter drives MISO (ADBUS2) while the interface is selected");
        misoNoted_ = true;
    }
    if (sck == sck_) return;
    sck_ = sck;
    if (!selected_) return;
    if (sck) {
        Rising(mosi, at);
    } else {
        Falling();
    }
}

void VuxSpiLink::Select(bool sckHigh) {
    selected_ = true;
    misoNoted_ = false;
    ++counters_.frames;
    if (sckHigh) Problem("chip select went low with SCK high: the interface takes SPI mode 0");
    bits_ = 0;
    in_ = 0;
    out_ = target_->Preview();
    settled_ = false;
}

void VuxSpiLink::Deselect() {
    selected_ = false;
    if (bits_ != 0) Problem("chip select rose %d bits into a byte", bits_);
    bits_ = 0;
    target_->EndCommand();
    target_->DropAnswer();
    // The frame that found the interface asleep woke it; a disable puts it to sleep again.
    if (asleep_) {
        asleep_ = false;
        return;
    }
    if (target_->TakeDisabled()) asleep_ = true;
}

void VuxSpiLink::Rising(bool mosi, PinTime at) {
    in_ = static_cast<uint8_t>(in_ << 1 | (mosi ? 1 : 0));
    // The answer byte is settled at its first clock; its first bit was shown from the preview.
    if (bits_ == 0 && !settled_ && Answering()) {
        out_ = target_->Send(at);
        settled_ = true;
    }
    if (++bits_ < 8 || asleep_) return;
    ++counters_.bytes;
    // While an answer comes out, what the host shifts in is only its clock.
    if (target_->CommandDone() && target_->HasAnswer()) return;
    target_->Receive(in_, at);
}

void VuxSpiLink::Falling() {
    if (bits_ < 8) {
        out_ = static_cast<uint8_t>(out_ << 1 | 1);
        return;
    }
    bits_ = 0;
    in_ = 0;
    out_ = target_->Preview();
    settled_ = false;
}

}  // namespace bench
