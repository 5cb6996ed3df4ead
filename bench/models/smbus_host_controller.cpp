#include "bench/models/smbus_host_controller.h"

#include <algorithm>
#include <cstdarg>

#include "bench/models/ec_smbus.h"
#include "bench/models/fsmb_pins.h"

namespace bench {
namespace {

constexpr uint16_t kSmbSelect = 3;
constexpr uint8_t kSmbEnable = 0xC0;
constexpr uint16_t kFsmbControl = 0x10;
constexpr uint8_t kFsmbEnable = 0x01;

int SmbRoute(const EcChip& chip, uint16_t base, uint8_t) {
    uint8_t select = chip.Peek(uint16_t(base + kSmbSelect));
    if ((select & kSmbEnable) != kSmbEnable) return SmbusHostController::kOff;
    switch (select & 0x03) {
        case 0x01:
            return 0;
        case 0x02:
            return 1;
        default:
            return SmbusHostController::kNoBus;
    }
}

int FsmbRoute(const EcChip& chip, uint16_t base, uint8_t pair) {
    if (!(chip.Peek(uint16_t(base + kFsmbControl)) & kFsmbEnable)) return SmbusHostController::kOff;
    for (uint8_t odd = 0; odd < 2; ++odd) {
        if (FsmbBusRouted(chip, uint8_t(2 * pair + odd))) return odd;
    }
    return SmbusHostController::kNoBus;
}

bool IsReadProtocol(uint8_t p) {
    return p == uint8_t(SmbusProtocol::ReceiveByte) || p == uint8_t(SmbusProtocol::ReadByte) ||
           p == uint8_t(SmbusProtocol::ReadWord) || p == uint8_t(SmbusProtocol::ReadBlock);
}

}  // namespace

const SmbusControllerLayout SmbusHostController::kSmb{"smb", 0x08, 0x09, 0x0A,    0x0B,
                                                      0x0C,  0x2C, 8,    SmbRoute};
const SmbusControllerLayout SmbusHostController::kFsmb{"fsmb", 0x18, 0x19, 0x1A,     0x1B,
                                                       0x1C,   0x3C, 32,   FsmbRoute};

SmbusHostController::SmbusHostController(plat::VirtualClock& clock, EcChip& chip, EcSmbus& buses,
                                         const SmbusControllerLayout& layout, uint16_t base,
                                         uint8_t pair)
    : clock_(clock),
      chip_(chip),
      buses_(buses),
      layout_(layout),
      base_(base),
      pair_(pair),
      problems_(std::string(layout.name) + " controller: ") {}

void SmbusHostController::Attach() {
    chip_.AttachRegisters(At(layout_.protocol),
                          uint16_t(layout_.data + layout_.window - layout_.protocol), this);
    chip_.AttachRegisters(At(layout_.count), 1, this);
}

bool SmbusHostController::InWindow(uint16_t addr) const {
    return addr >= At(layout_.data) && addr < At(uint16_t(layout_.data + layout_.window));
}

uint8_t SmbusHostController::ReadRegister(uint16_t addr) {
    Settle();
    if (addr == At(layout_.status)) return pending_ ? 0x00 : chip_.Peek(addr);
    if (pending_ && (InWindow(addr) || addr == At(layout_.count)))
        Problem("%04X read while a transaction is busy", unsigned(addr));
    return chip_.Peek(addr);
}

void SmbusHostController::WriteRegister(uint16_t addr, uint8_t value) {
    Settle();
    if (addr == At(layout_.protocol)) {
        chip_.Poke(addr, value);
        if (pending_) {
            Problem("protocol %02X written while a transaction is busy", unsigned(value));
            return;
        }
        Start(value);
        return;
    }
    if (pending_ && (InWindow(addr) || addr == At(layout_.status)))
        Problem("%04X written while a transaction is busy", unsigned(addr));
    chip_.Poke(addr, value);
}

// A transaction over on the wire shows its status and its bytes.
void SmbusHostController::Settle() {
    if (!pending_ || clock_.NowUs() < doneAtUs_) return;
    pending_ = false;
    if (read_ && outcome_.status == SmbusStatus::Ok) {
        uint8_t n = std::min(outcome_.count, layout_.window);
        for (uint8_t i = 0; i < n; ++i)
            chip_.Poke(At(uint16_t(layout_.data + i)), outcome_.data[i]);
        chip_.Poke(At(layout_.count), uint8_t(outcome_.count & 0x1F));
    }
    chip_.Poke(At(layout_.status), uint8_t(kDone | uint8_t(outcome_.status)));
}

void SmbusHostController::Finish(SmbusStatus status, uint64_t afterUs) {
    outcome_ = {};
    outcome_.status = status;
    pending_ = true;
    doneAtUs_ = clock_.NowUs() + afterUs;
}

SmbusRequest SmbusHostController::Request(uint8_t protocol) const {
    SmbusRequest r;
    r.protocol = SmbusProtocol(protocol);
    r.address = chip_.Peek(At(layout_.address));
    r.command = chip_.Peek(At(layout_.command));
    uint8_t count = chip_.Peek(At(layout_.count)) & 0x1F;
    if (layout_.window == SmbusSegment::kMaxBlock && count == 0) count = SmbusSegment::kMaxBlock;
    r.count = count;
    uint8_t sent = protocol == uint8_t(SmbusProtocol::WriteBlock) ? count : 2;
    for (uint8_t i = 0; i < std::min(sent, layout_.window); ++i)
        r.data[i] = chip_.Peek(At(uint16_t(layout_.data + i)));
    return r;
}

void SmbusHostController::Start(uint8_t protocol) {
    if (protocol == 0) return;
    int odd = layout_.route(chip_, base_, pair_);
    if (odd == kOff) return;
    ++transactions_;
    read_ = IsReadProtocol(protocol);
    if (!IsSmbusProtocol(protocol)) return Finish(SmbusStatus::UnsupportedProtocol, 0);
    SmbusRequest r = Request(protocol);
    bool block = r.protocol == SmbusProtocol::WriteBlock;
    if (block && (r.count == 0 || r.count > layout_.window))
        return Finish(SmbusStatus::UnsupportedProtocol, 0);
    if (odd == kNoBus) {
        // Nobody on the lines: the address byte goes out and nothing pulls the acknowledge.
        return Finish(SmbusStatus::AddressNack, (1 + 9 + 1) * SmbusSegment::kClockUs);
    }
    SmbusSegment& segment = buses_.Segment(uint8_t(2 * pair_ + odd));
    SmbusOutcome out = segment.Perform(r);
    Finish(out.status, out.durationUs);
    outcome_ = out;
}

void SmbusHostController::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
