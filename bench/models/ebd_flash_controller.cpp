#include "bench/models/ebd_flash_controller.h"

#include <cstdarg>
#include <memory>

namespace bench {
namespace {

constexpr uint16_t kNone = EbdFlashLayout::kNoRegister;

// The register block of every family with an embedded flash, matched after masking the chip ID.
struct FamilyRow {
    uint16_t id;
    uint16_t mask;
    EbdFlashLayout layout;
};

constexpr EbdFlashLayout kDefaultLayout{0xFEAD, 0xFEAC, 0xFEA8, 0xFEA9, 0xFEAA,
                                        0xFEAB, 0xFEAB, 0x02,   false};

constexpr FamilyRow kFamilies[] = {
    {0x0C50, 0xFFF0, {0x0407, 0x0406, 0x0402, 0x0403, 0x0404, 0x0405, 0x0405, 0x02, false}},
    {0x7B50, 0xFFF0, {0xFEA0, 0xFEA7, 0xFEA8, 0xFEA9, kNone, 0xFEAB, 0xFEAA, 0x80, true}},
    {0x6E00, 0xFFF0, kDefaultLayout},
    {0x4F70, 0xFFF0, kDefaultLayout},
    {0x4F80, 0xFFF0, kDefaultLayout},
    {0x4F90, 0xFFF0, kDefaultLayout},
};

// The flash array's commands: a host may send them, the bench does not carry them out.
constexpr uint8_t kArrayCommands[] = {0x02, 0x03, 0x20, 0x60, 0x70, 0x80, 0xA0};

bool IsArrayCommand(uint8_t cmd) {
    for (uint8_t c : kArrayCommands) {
        if (c == cmd) return true;
    }
    return false;
}

struct InfoEntry {
    uint8_t page;
    uint8_t offset;
    uint8_t value;
};

// A part from the factory: the page-1 marker, a trim byte at every page-1 and page-3 place the
// families read, each with its high and low nibble different so that a misplaced field shows, and
// a page-3 marker.
constexpr InfoEntry kTrimmedPart[] = {
    {1, 0x00, 0x5A}, {1, 0x01, 0xB6}, {1, 0x02, 0x9D}, {1, 0x03, 0x4E}, {1, 0x04, 0x01},
    {1, 0x05, 0x73}, {1, 0x06, 0x8A}, {1, 0x07, 0x52}, {1, 0x08, 0xC4}, {3, 0x70, 0x15},
    {3, 0x71, 0xE7}, {3, 0x72, 0x2B}, {3, 0x73, 0x9E}, {3, 0x74, 0x06}, {3, 0x75, 0x05},
    {3, 0x76, 0x1A}, {3, 0x7F, 0xC3},
};

}  // namespace

std::optional<EbdFlashLayout> EbdFlashController::LayoutOf(uint16_t chipId) {
    for (const auto& row : kFamilies) {
        if ((chipId & row.mask) == row.id) return row.layout;
    }
    return std::nullopt;
}

EbdFlashController::EbdFlashController(plat::VirtualClock& clock, const EbdFlashLayout& layout)
    : clock_(clock), layout_(layout), info_(kInfoSize, kErased) {}

void EbdFlashController::AttachTo(EcChip& chip) {
    for (uint16_t reg : {layout_.ctrl, layout_.cmd, layout_.adrL, layout_.adrM, layout_.adrH,
                         layout_.data, layout_.data2}) {
        if (reg != kNone) chip.AttachRegisters(reg, 1, this);
    }
}

// ---- Fixture settings -------------------------------------------------------------------------

bool EbdFlashController::SetInfoByte(uint32_t page, uint32_t offset, uint8_t value) {
    if (page >= kInfoPages || offset >= kPageStride) return false;
    info_[page * kPageStride + offset] = value;
    return true;
}

uint8_t EbdFlashController::InfoByte(uint32_t page, uint32_t offset) const {
    if (page >= kInfoPages || offset >= kPageStride) return kErased;
    return info_[page * kPageStride + offset];
}

void EbdFlashController::LoadTrimmedPart() {
    for (const InfoEntry& e : kTrimmedPart)
        SetInfoByte(e.page, e.offset, e.value);
}

// ---- What happened ----------------------------------------------------------------------------

uint32_t EbdFlashController::Address() const {
    const uint32_t high = layout_.adrH == kNone ? 0 : adrH_;
    return high << 16 | uint32_t{adrM_} << 8 | adrL_;
}

EbdFlashCounters EbdFlashController::Counters() const {
    EbdFlashCounters c = counters_;
    if (reading_ && !Busy()) ++c.readsDone;
    return c;
}

// ---- Register accesses ------------------------------------------------------------------------

// On families where one address is both data registers, a write means the byte to program and a
// read the byte read.
EbdFlashController::Reg EbdFlashController::Which(uint16_t addr, bool write) const {
    if (addr == layout_.ctrl) return Reg::Ctrl;
    if (addr == layout_.cmd) return Reg::Cmd;
    if (addr == layout_.adrL) return Reg::AdrL;
    if (addr == layout_.adrM) return Reg::AdrM;
    if (layout_.adrH != kNone && addr == layout_.adrH) return Reg::AdrH;
    if (write && addr == layout_.data2) return Reg::Data2;
    if (addr == layout_.data) return Reg::Data;
    if (addr == layout_.data2) return Reg::Data2;
    return Reg::None;
}

// A read whose time has passed puts its byte in the data register.
void EbdFlashController::Finish() {
    if (!reading_ || Busy()) return;
    reading_ = false;
    data_ = readByte_;
    ++counters_.readsDone;
}

uint8_t EbdFlashController::ReadRegister(uint16_t addr) {
    Finish();
    switch (Which(addr, false)) {
        case Reg::Ctrl:
            return ReadCtrl();
        case Reg::Cmd:
            return cmd_;
        case Reg::AdrL:
            return adrL_;
        case Reg::AdrM:
            return adrM_;
        case Reg::AdrH:
            return adrH_;
        case Reg::Data:
            return ReadData(addr);
        case Reg::Data2:
            return data2_;
        case Reg::None:
            return 0xFF;
    }
    return 0xFF;
}

void EbdFlashController::WriteRegister(uint16_t addr, uint8_t value) {
    Finish();
    switch (Which(addr, true)) {
        case Reg::Ctrl:
            return WriteCtrl(value);
        case Reg::Cmd:
            return Command(value);
        case Reg::AdrL:
            return LatchAddress(addr, adrL_, value);
        case Reg::AdrM:
            return LatchAddress(addr, adrM_, value);
        case Reg::AdrH:
            return LatchAddress(addr, adrH_, value);
        case Reg::Data2:
            data2_ = value;
            return;
        case Reg::Data:
        case Reg::None:
            return;
    }
}

uint8_t EbdFlashController::ReadCtrl() {
    const bool busy = Busy();
    if (busy) ++counters_.busyPolls;
    const bool bitSet = busy != layout_.setWhenReady;
    return static_cast<uint8_t>(ctrl_ | (bitSet ? layout_.statusBit : 0));
}

// While busy the data register still holds the byte of the read before.
uint8_t EbdFlashController::ReadData(uint16_t addr) {
    if (Busy()) {
        Problem("data register %04X read while busy reading %06X", addr, readAddress_);
    }
    return data_;
}

void EbdFlashController::WriteCtrl(uint8_t value) {
    ctrl_ = static_cast<uint8_t>(value & ~layout_.statusBit);
}

// The controller takes nothing while it is busy.
void EbdFlashController::Command(uint8_t cmd) {
    ++counters_.commands;
    if (Busy()) {
        Problem("command %02X written while busy reading %06X", cmd, readAddress_);
        return;
    }
    cmd_ = cmd;
    if (cmd == kCmdReadInfo) return StartRead();
    if (IsArrayCommand(cmd)) {
        Problem("command %02X at %06X: flash array commands are not simulated", cmd, Address());
        return;
    }
    Problem("unknown command %02X", cmd);
}

void EbdFlashController::StartRead() {
    readAddress_ = Address();
    readByte_ = kErased;
    if (readAddress_ < kInfoSize) {
        readByte_ = info_[readAddress_];
    } else {
        Problem("information read at %06X is outside the %u-byte information area", readAddress_,
                static_cast<unsigned>(kInfoSize));
    }
    reading_ = true;
    doneAtUs_ = clock_.NowUs() + readUs_;
    Finish();
}

void EbdFlashController::LatchAddress(uint16_t addr, uint8_t& reg, uint8_t value) {
    if (Busy()) {
        Problem("address register %04X written while busy reading %06X", addr, readAddress_);
        return;
    }
    reg = value;
}

void EbdFlashController::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.push_back("embedded flash: " + FormatLineV(fmt, ap));
    va_end(ap);
}

EbdFlashController* AddEbdFlashController(EcChip& chip, plat::VirtualClock& clock) {
    if (auto* present = chip.FindRegisters<EbdFlashController>()) return present;
    std::optional<EbdFlashLayout> layout = EbdFlashController::LayoutOf(chip.ChipId());
    if (!layout || chip.IsPlainMemory()) return nullptr;
    auto& controller = chip.Keep(std::make_unique<EbdFlashController>(clock, *layout));
    controller.AttachTo(chip);
    return &controller;
}

}  // namespace bench
