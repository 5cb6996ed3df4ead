#include "bench/models/smbus_mailbox_firmware.h"

#include <algorithm>
#include <cstdarg>

#include "bench/models/ec_firmware.h"
#include "bench/models/ec_smbus.h"

namespace bench {
namespace {

bool IsReadProtocol(SmbusProtocol p) {
    return p == SmbusProtocol::ReceiveByte || p == SmbusProtocol::ReadByte ||
           p == SmbusProtocol::ReadWord || p == SmbusProtocol::ReadBlock;
}

}  // namespace

SmbusMailboxFirmware::SmbusMailboxFirmware(plat::VirtualClock& clock, EcChip& chip, EcSmbus& buses)
    : clock_(clock), chip_(chip), buses_(buses) {}

void SmbusMailboxFirmware::Attach() {
    chip_.AttachRegisters(kRegExtCmd, 1, this);
    chip_.AttachRegisters(kRegSramStart, 1, this);
    chip_.AttachRegisters(kBlockExtCmd, kBlockSize, this);
    chip_.AttachRegisters(kBlockSram, kBlockSize, this);
}

bool SmbusMailboxFirmware::InBlock(uint16_t addr, uint16_t block) const {
    return addr >= block && addr < block + kBlockSize;
}

uint8_t SmbusMailboxFirmware::ReadRegister(uint16_t addr) {
    Settle();
    return chip_.Peek(addr);
}

void SmbusMailboxFirmware::WriteRegister(uint16_t addr, uint8_t value) {
    Settle();
    bool busy = waiting_ || running_;
    uint16_t busyBlock = running_ ? running_->block : waiting_ ? waiting_->block : 0;
    if (busy && InBlock(addr, busyBlock))
        Problem("%04X written while the firmware is on the block's request", unsigned(addr));
    chip_.Poke(addr, value);
    std::optional<Waiting> start = StartOf(addr, value);
    if (!start || never_) return;
    if (busy) {
        Problem("a request started at %04X while the firmware is on another", unsigned(addr));
        return;
    }
    waiting_ = start;
}

// The request a write of `value` to `addr` starts, if it starts one.
std::optional<SmbusMailboxFirmware::Waiting> SmbusMailboxFirmware::StartOf(uint16_t addr,
                                                                           uint8_t value) const {
    const uint64_t now = clock_.NowUs();
    if (addr == kRegExtCmd && (value & 0xFC) == kExtCmdSmbus)
        return Waiting{kBlockExtCmd, kRegExtCmd, uint8_t(value & 0x03), now};
    if (addr == kRegSramStart && (value & 0xFC) == kSramStartSmbus)
        return Waiting{kBlockSram, kRegSramStart, uint8_t(value & 0x03), now};
    return std::nullopt;
}

// What the firmware has done by now: a transaction over shows its results; a request waiting
// is taken when the firmware would have taken it.
void SmbusMailboxFirmware::Settle() {
    for (;;) {
        if (running_ && clock_.NowUs() >= running_->doneAtUs) Finish();
        if (running_ || !TakeWaiting()) return;
    }
}

bool SmbusMailboxFirmware::TakeWaiting() {
    if (!waiting_) return false;
    const NormalFirmware* firmware = chip_.FindRegisters<NormalFirmware>();
    if (!firmware) return false;
    std::optional<uint64_t> takeUs = firmware->TakeTime(waiting_->writtenUs);
    if (!takeUs || clock_.NowUs() < *takeUs) return false;
    Waiting request = *waiting_;
    waiting_.reset();
    chip_.Poke(request.startReg, 0x00);
    ++served_;
    bool extCmdArmed = chip_.Peek(kRegExtArg) == kExtArgSmbus;
    if (request.startReg == kRegExtCmd && !extCmdArmed) return true;  // not an SMBus request
    Perform(request, *takeUs);
    return true;
}

void SmbusMailboxFirmware::Perform(const Waiting& q, uint64_t atUs) {
    const uint16_t b = q.block;
    SmbusRequest r;
    uint8_t code = chip_.Peek(b);
    r.protocol = SmbusProtocol(code);
    r.address = chip_.Peek(uint16_t(b + kAddress));
    r.command = chip_.Peek(uint16_t(b + kCommand));
    r.count = chip_.Peek(uint16_t(b + kCount));
    for (uint8_t i = 0; i < SmbusSegment::kMaxBlock; ++i)
        r.data[i] = chip_.Peek(uint16_t(b + kData + i));
    Running run{b, atUs + answerDelayUs_, IsReadProtocol(r.protocol), {}};
    if (!IsSmbusProtocol(code)) {
        run.outcome.status = SmbusStatus::UnsupportedProtocol;
        running_ = run;
        return;
    }
    run.outcome = buses_.Segment(q.bus).Perform(r, atUs);
    run.doneAtUs = atUs + answerDelayUs_ + run.outcome.durationUs;
    running_ = run;
}

void SmbusMailboxFirmware::Finish() {
    const Running run = *running_;
    running_.reset();
    const uint16_t b = run.block;
    if (run.read && run.outcome.status == SmbusStatus::Ok) {
        for (uint8_t i = 0; i < run.outcome.count; ++i)
            chip_.Poke(uint16_t(b + kData + i), run.outcome.data[i]);
        if (chip_.Peek(b) == uint8_t(SmbusProtocol::ReadBlock))
            chip_.Poke(uint16_t(b + kCount), run.outcome.count);
    }
    chip_.Poke(uint16_t(b + kStatus), uint8_t(kDone | uint8_t(run.outcome.status)));
}

void SmbusMailboxFirmware::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
