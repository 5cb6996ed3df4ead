#include "bench/models/ram_buffer_protocol.h"

#include <algorithm>
#include <cstdarg>

namespace bench {
namespace {

constexpr uint8_t kCmdRead = 0x30;

}  // namespace

RamBuffers::RamBuffers(plat::VirtualClock& clock, EcChip& chip, McuCore& core, uint16_t base,
                       RamBufferCode& code)
    : clock_(clock), chip_(chip), core_(core), base_(base), code_(code) {}

void RamBuffers::Attach() {
    chip_.AttachRegisters(base_, kStride * kCount, this);
}

void RamBuffers::Open(uint64_t atUs) {
    open_ = true;
    freeUs_ = atUs;
    for (unsigned n = 0; n < kCount; ++n) {
        buffers_[n] = Buffer{};
        chip_.Poke(StatusByte(n), kReady);
    }
}

void RamBuffers::Close(uint64_t atUs) {
    if (!open_) return;
    Settle(atUs);
    open_ = false;
    for (unsigned n = 0; n < kCount; ++n) {
        Buffer& b = buffers_[n];
        if (!b.pending) continue;
        const RamCommand& c = log_[*b.pending].command;
        Problem(
            "%s stopped while RAM%u was busy with command %02X at %06X: the command was cut "
            "short",
            code_.Name(), n, c.command, c.address);
        b.pending.reset();
    }
}

void RamBuffers::Settle(uint64_t nowUs) {
    for (unsigned n = 0; n < kCount; ++n) {
        const std::optional<size_t>& pending = buffers_[n].pending;
        if (pending && log_[*pending].doneUs <= nowUs) Finish(n);
    }
}

// The status shows the end of the command; a read's bytes are in the data area from then on.
void RamBuffers::Finish(unsigned n) {
    Buffer& b = buffers_[n];
    const Record& r = log_[*b.pending];
    b.pending.reset();
    b.told = false;
    for (uint32_t i = 0; i < r.outcome.fill && i < kRamDataSize; ++i)
        chip_.Poke(static_cast<uint16_t>(DataArea(n) + i), b.data[i]);
    chip_.Poke(StatusByte(n), static_cast<uint8_t>(kReady | r.outcome.error << 4));
}

bool RamBuffers::Busy(unsigned n) const {
    core_.Settle();
    return n < kCount && buffers_[n].pending.has_value();
}

const std::vector<RamBuffers::Record>& RamBuffers::Log() const {
    core_.Settle();
    return log_;
}

uint8_t RamBuffers::ReadRegister(uint16_t addr) {
    core_.Settle();
    const unsigned n = (addr - base_) / kStride;
    const auto offset = static_cast<uint16_t>((addr - base_) % kStride);
    const std::optional<size_t>& pending = buffers_[n].pending;
    if (offset < kRamDataSize && pending && log_[*pending].command.command == kCmdRead)
        TouchedWhileBusy(n, "data area read");
    return chip_.Peek(addr);
}

void RamBuffers::WriteRegister(uint16_t addr, uint8_t value) {
    core_.Settle();
    const unsigned n = (addr - base_) / kStride;
    const auto offset = static_cast<uint16_t>((addr - base_) % kStride);
    const bool block = offset >= kBlockOffset && offset <= kCommandOffset;
    chip_.Poke(addr, value);
    if (!block && offset >= kRamDataSize) return;
    if (buffers_[n].pending)
        return TouchedWhileBusy(n, block ? "command block written" : "data area written");
    if (!block) return;
    if (offset == kStatusOffset && value != 0 && open_) {
        Problem("status byte %04X written with %02X: a command block clears it with 00", addr,
                value);
    }
    if (offset == kCommandOffset) StartCommand(n);
}

void RamBuffers::TouchedWhileBusy(unsigned n, const char* what) {
    Buffer& b = buffers_[n];
    if (b.told) return;
    b.told = true;
    const RamCommand& c = log_[*b.pending].command;
    Problem("RAM%u %s while busy with command %02X at %06X", n, what, c.command, c.address);
}

void RamBuffers::StartCommand(unsigned n) {
    const uint16_t block = CommandBlock(n);
    const uint8_t cmd = chip_.Peek(static_cast<uint16_t>(block + 7));
    const std::string unserved = code_.Unserved();
    if (!unserved.empty()) {
        Problem("command %02X written to RAM%u while %s: nothing takes it", cmd, n,
                unserved.c_str());
        return;
    }
    auto field = [&](int first) {
        return uint32_t{chip_.Peek(static_cast<uint16_t>(block + first))} << 16 |
               uint32_t{chip_.Peek(static_cast<uint16_t>(block + first + 1))} << 8 |
               chip_.Peek(static_cast<uint16_t>(block + first + 2));
    };
    const RamCommand c{n, cmd, field(0), field(3), std::max(clock_.NowUs(), freeUs_)};
    Buffer& b = buffers_[n];
    for (uint32_t i = 0; i < kRamDataSize; ++i)
        b.data[i] = chip_.Peek(static_cast<uint16_t>(DataArea(n) + i));
    const RamOutcome outcome = code_.Run(c, b.data);
    if (outcome.error == kRamErrorInvalidCommand) {
        Problem("command %02X (RAM%u) is not one %s takes: answered with error 15", cmd, n,
                code_.Name());
    }
    freeUs_ = c.startUs + outcome.us;
    b.pending = log_.size();
    b.told = false;
    log_.push_back({c, outcome, freeUs_});
    Settle(clock_.NowUs());
}

void RamBuffers::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
