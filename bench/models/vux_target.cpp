#include "bench/models/vux_target.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <optional>

namespace bench {
namespace {

struct CommandRow {
    uint8_t op;
    uint8_t length;
};

constexpr CommandRow kCommands[] = {
    {VuxTarget::kRead, 4},    {VuxTarget::kReadNext, 1}, {VuxTarget::kWrite, 5},
    {VuxTarget::kStatus, 1},  {VuxTarget::kId, 1},       {VuxTarget::kHalt, 1},
    {VuxTarget::kDisable, 1},
};

struct AddressRange {
    uint16_t lo;
    uint16_t hi;
};

constexpr AddressRange kSlowCommon[] = {{0xFCB0, 0xFCCF}, {0xFD00, 0xFDFF}};
constexpr AddressRange kSlowMore[] = {{0x0400, 0x05FF}, {0x0800, 0x08FF}};

// The families with slow registers, matched on chipId & mask; `more`: also kSlowMore.
struct SlowFamily {
    uint16_t id;
    uint16_t mask;
    bool more;
};

constexpr SlowFamily kSlowFamilies[] = {
    {0x7D80, 0xFFF0, false}, {0x7D90, 0xFFF0, false}, {0x0D10, 0x0FFF, false},
    {0x4F70, 0xFFF0, false}, {0x4F80, 0xFFF0, true},  {0x4F90, 0xFFF0, true},
    {0x5D20, 0xFFF0, true},  {0x7A46, 0xFFFF, true},  {0x7DA0, 0xFFF0, true},
    {0x6E00, 0xFFF0, true},
};

const SlowFamily* SlowFamilyOf(uint16_t chipId) {
    for (const auto& f : kSlowFamilies) {
        if ((chipId & f.mask) == f.id) return &f;
    }
    return nullptr;
}

bool Inside(const AddressRange* ranges, size_t n, uint32_t addr) {
    for (size_t i = 0; i < n; ++i) {
        if (addr >= ranges[i].lo && addr <= ranges[i].hi) return true;
    }
    return false;
}

bool Is6E0x(uint16_t chipId) {
    return (chipId & 0xFFF0) == 0x6E00;
}

bool Has1437(uint16_t chipId) {
    return (chipId & 0xFFF0) == 0x4F80 || (chipId & 0xFFF0) == 0x4F90;
}

// 8051 special function registers that do not reset to 0 (offsets from 0x80).
struct SfrReset {
    uint8_t sfr;
    uint8_t value;
};
constexpr SfrReset kSfrResets[] = {
    {0x80, 0xFF}, {0x81, 0x07}, {0x90, 0xFF}, {0xA0, 0xFF}, {0xB0, 0xFF}};

constexpr uint32_t kSfrFirst = 0x010080;
constexpr uint32_t kSfrLast = 0x0100FF;
constexpr uint32_t kIramFirst = 0x020000;
constexpr uint32_t kIramLast = 0x0200FF;
constexpr uint32_t kHighXramLast = 0x02FFFF;

}  // namespace

VuxTarget::VuxTarget(EcChip& chip, FaultPlan* faults)
    : chip_(chip),
      faults_(faults),
      xramHigh_(Is6E0x(chip.ChipId())),
      hasHalt_(!Is6E0x(chip.ChipId())),
      lead_([&chip] {
          char lead[32];
          std::snprintf(lead, sizeof lead, "vux %04X: ", chip.ChipId());
          return std::string(lead);
      }()),
      problems_(lead_) {
    for (const auto& r : kSfrResets)
        sfr_[r.sfr - 0x80] = r.value;
}

void VuxTarget::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

std::vector<std::string> VuxTarget::Problems() const {
    std::vector<std::string> all = problems_.Lines();
    if (set1437_ && (chip_.Peek(kReg1437) & 0x01))
        all.push_back(lead_ +
                      "bit 0 of 1437 was set through the interface and is "
                      "still set");
    return all;
}

void VuxTarget::SetAnswerTimes(PinTime normal, PinTime slower, PinTime slow) {
    answerTime_ = normal;
    slowerAnswerTime_ = slower;
    slowAnswerTime_ = slow;
}

PinTime VuxTarget::AnswerTime(uint32_t addr) const {
    const SlowFamily* f = SlowFamilyOf(chip_.ChipId());
    if (addr > 0xFFFF || !f || chip_.IsPlainMemory()) return answerTime_;
    if (Inside(kSlowCommon, std::size(kSlowCommon), addr)) return slowAnswerTime_;
    if (f->more && Inside(kSlowMore, std::size(kSlowMore), addr)) return slowerAnswerTime_;
    return answerTime_;
}

bool VuxTarget::TakeDisabled() {
    const bool was = disabled_;
    disabled_ = false;
    return was;
}

void VuxTarget::Receive(uint8_t byte, PinTime at) {
    if (silent_) return;
    if (done_) {
        // What follows an unknown opcode is its own business: its length is not known.
        if (!unknown_) Problem("byte %02X after the complete command %02X", byte, command_[0]);
        return;
    }
    command_.push_back(byte);
    const uint8_t op = command_[0];
    const CommandRow* row = nullptr;
    for (const auto& c : kCommands) {
        if (c.op == op) row = &c;
    }
    if (!row || (!hasHalt_ && (op == kStatus || op == kHalt))) {
        Problem("unknown command %02X", op);
        done_ = true;
        unknown_ = true;
        return;
    }
    if (command_.size() < row->length) return;
    done_ = true;
    Execute(at);
}

void VuxTarget::EndCommand() {
    if (!done_ && !command_.empty()) {
        Problem("command %02X cut short after %zu bytes", command_[0], command_.size());
    }
    command_.clear();
    done_ = false;
    unknown_ = false;
}

void VuxTarget::DropAnswer() {
    answer_ = {};
}

void VuxTarget::Respond(bool handshake, uint8_t data, uint8_t length, PinTime readyAt) {
    if (lose_ > 0) {
        --lose_;
        answer_ = {};
        return;
    }
    const bool late = handshake && lateBytes_ > 0 && counters_.commands >= lateFrom_;
    answer_ = {handshake, false, readyAt, data, length, 0, late ? lateBytes_ : 0};
}

uint8_t VuxTarget::CommandLength(uint8_t op) const {
    if (!hasHalt_ && (op == kStatus || op == kHalt)) return 0;
    for (const auto& c : kCommands) {
        if (c.op == op) return c.length;
    }
    return 0;
}

std::vector<uint8_t> VuxTarget::TakeWholeAnswer(size_t most) {
    std::vector<uint8_t> bytes;
    if (!HasAnswer()) return bytes;
    const bool handshake = answer_.handshake;
    while (handshake && !answer_.acked && bytes.size() < most)
        bytes.push_back(Send(answer_.readyAt));
    if (handshake && !answer_.acked) return {};
    while (answer_.sent < answer_.length)
        bytes.push_back(Send(answer_.readyAt));
    return bytes;
}

void VuxTarget::Execute(PinTime at) {
    commandAt_ = at;
    ++counters_.commands;
    if (neverReadyFrom_ && counters_.commands >= neverReadyFrom_) neverReady_ = true;
    const uint8_t op = command_[0];
    const uint32_t addr =
        command_.size() >= 4 ? uint32_t{command_[1]} << 16 | command_[2] << 8 | command_[3] : 0;
    switch (op) {
        case kRead:
        case kReadNext: {
            current_ = op == kRead ? addr : (current_ + 1) & 0xFFFFFF;
            ++counters_.reads;
            const uint8_t value = ReadSpace(current_);
            return Respond(true, value, 1, at + AnswerTime(current_));
        }
        case kWrite:
            ++counters_.writes;
            return WriteSpace(addr, command_[4]);
        case kStatus:
            return Respond(false, halted_ ? kHaltedBit : 0, 1, at);
        case kId:
            return Respond(false, kIdByte, 1, at);
        case kHalt:
            halted_ = true;
            return Respond(true, 0, 0, at + answerTime_);
        default:  // kDisable
            disabled_ = true;
            return Respond(false, kDisabled, 1, at);
    }
}

uint8_t VuxTarget::Preview() const {
    if (answer_.handshake && !answer_.acked) return kWait;
    if (answer_.sent < answer_.length) return answer_.data;
    return kIdle;
}

uint8_t VuxTarget::Send(PinTime at) {
    if (answer_.handshake && !answer_.acked) {
        if (neverReady_ || at < answer_.readyAt) {
            ++counters_.waits;
            return kWait;
        }
        if (answer_.late > 0) {
            --answer_.late;
            ++counters_.waits;
            return kWait;
        }
        answer_.acked = true;
        ++counters_.acks;
        return kAck;
    }
    if (answer_.sent < answer_.length) {
        ++answer_.sent;
        return answer_.data;
    }
    return kIdle;
}

bool VuxTarget::EcFault(OpClass op, uint16_t addr, uint8_t& value) {
    std::optional<FaultHit> hit = faults_ ? faults_->Next(op, addr) : std::nullopt;
    if (!hit) return true;
    if (hit->action == FaultAction::Corrupt) {
        value ^= hit->mask;
        return true;
    }
    if (hit->action == FaultAction::StopAnswering) silent_ = true;
    return false;
}

uint8_t VuxTarget::ReadSpace(uint32_t addr) {
    const bool highXram = xramHigh_ && addr >= kIramFirst && addr <= kHighXramLast;
    if (addr <= 0xFFFF || highXram) {
        const auto reg = static_cast<uint16_t>(addr & 0xFFFF);
        uint8_t value = chip_.Read(reg);
        return EcFault(OpClass::EcRead, reg, value) ? value : kIdle;
    }
    if (addr >= kSfrFirst && addr <= kSfrLast) return sfr_[addr - kSfrFirst];
    if (addr >= kIramFirst && addr <= kIramLast) return iram_[addr - kIramFirst];
    Problem("read of %06X, which no space of the chip holds", addr);
    return kIdle;
}

void VuxTarget::WriteSpace(uint32_t addr, uint8_t value) {
    const bool highXram = xramHigh_ && addr >= kIramFirst && addr <= kHighXramLast;
    if (addr <= 0xFFFF || highXram) {
        const auto reg = static_cast<uint16_t>(addr & 0xFFFF);
        if (!EcFault(OpClass::EcWrite, reg, value)) return;
        if (reg == kReg1437 && Has1437(chip_.ChipId())) set1437_ = (value & 0x01) != 0;
        return chip_.Write(reg, value);
    }
    if (addr >= kSfrFirst && addr <= kSfrLast) {
        sfr_[addr - kSfrFirst] = value;
        return;
    }
    if (addr >= kIramFirst && addr <= kIramLast) {
        iram_[addr - kIramFirst] = value;
        return;
    }
    Problem("write of %02X to %06X, which no space of the chip holds", value, addr);
}

}  // namespace bench
