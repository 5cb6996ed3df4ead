/*
 * Models a program that comes up a fixed time after the 8051 starts it and then serves flash
 * commands through two RAM buffers. The core drives it through Selected, Started, Settle and
 * Stopped, and ComeUp opens the buffers. Run finds the command in a table, and its handler lets
 * the flash refuse the address and size before anything is done.
 */
#include "bench/models/mask_rom_code.h"

namespace bench {

const MaskRomCode::CommandRow MaskRomCode::kCommands[] = {
    {kCmdEraseAll, &MaskRomCode::EraseAll},
    {kCmdEraseSector, &MaskRomCode::EraseSector},
    {kCmdProgram, &MaskRomCode::Program},
    {kCmdRead, &MaskRomCode::Read},
};

MaskRomCode::MaskRomCode(plat::VirtualClock& clock, EcChip& chip, McuCore& core,
                         EbdFlashController& flash)
    : chip_(chip),
      core_(core),
      flash_(flash, "mask-ROM code: "),
      buffers_(clock, chip, core, kBufferBase, *this) {}

void MaskRomCode::Attach() {
    chip_.AttachRegisters(kRegBootGate, 2, this);
    buffers_.Attach();
}

bool MaskRomCode::Selected() const {
    return (chip_.Peek(kRegBootSelect) & kSelectBit) && !(chip_.Peek(kRegBootGate) & kSelectBit);
}

void MaskRomCode::Started(uint64_t atUs) {
    running_ = true;
    up_ = false;
    upUs_ = atUs + kStartUs;
}

void MaskRomCode::Stopped(uint64_t atUs) {
    // The start may have become due since the last settle, so it is completed first, at its own
    // time. Started at 5000 and stopped at 6500, the code came up at 6000 and its buffers close at
    // 6500; stopped at 5999, it never came up.
    if (running_ && !up_ && atUs >= upUs_) ComeUp(upUs_);
    buffers_.Close(atUs);
    running_ = false;
    up_ = false;
}

void MaskRomCode::Settle(uint64_t nowUs) {
    if (running_ && !up_ && nowUs >= upUs_) ComeUp(upUs_);
    // This follows ComeUp so that buffers opened in this pass are also brought up to nowUs.
    buffers_.Settle(nowUs);
}

void MaskRomCode::ComeUp(uint64_t atUs) {
    up_ = true;
    // The select bit is set again because the host can have changed 0xF012 during the start: even
    // 0x00 there becomes 0x03.
    chip_.Poke(kRegBootSelect, chip_.Peek(kRegBootSelect) | kSelectBit | kUpBit);
    chip_.Poke(kRegBootGate, chip_.Peek(kRegBootGate) & ~kSelectBit);
    buffers_.Open(atUs);
}

void MaskRomCode::ResetSelection() {
    // With bit 0 clear Selected() is false, so the boot that ends a watchdog reset passes this
    // code over.
    chip_.Poke(kRegBootSelect, chip_.Peek(kRegBootSelect) & ~(kSelectBit | kUpBit));
}

uint8_t MaskRomCode::ReadRegister(uint16_t addr) {
    core_.Settle();
    return chip_.Peek(addr);
}

// While the code is up it keeps bit 0 of 0xF011 clear.
void MaskRomCode::WriteRegister(uint16_t addr, uint8_t value) {
    core_.Settle();
    // While the code is up, 0xFF written to 0xF011 is stored as 0xFE; before that the value is
    // stored as it comes.
    if (addr == kRegBootGate && up_) value &= ~kSelectBit;
    chip_.Poke(addr, value);
}

bool MaskRomCode::Up() const {
    core_.Settle();
    return up_;
}

std::string MaskRomCode::Unserved() const {
    if (up_) return {};
    if (running_) return "the mask-ROM code is still starting";
    return core_.Doing();
}

RamOutcome MaskRomCode::Run(const RamCommand& command, RamData& data) {
    for (const CommandRow& row : kCommands) {
        if (row.command == command.command) return (this->*row.run)(command, data);
    }
    return EcCodeFlash::Answer(kRamErrorInvalidCommand);
}

RamOutcome MaskRomCode::EraseAll(const RamCommand& c, RamData&) {
    using A = EcCodeFlash::Access;
    if (auto refused = flash_.Refusal(kRamWholeArray, c.address, c.size, A::Write)) return *refused;
    return flash_.EraseAll();
}

RamOutcome MaskRomCode::EraseSector(const RamCommand& c, RamData&) {
    using A = EcCodeFlash::Access;
    if (auto refused = flash_.Refusal(kRamOnePage, c.address, c.size, A::Write)) return *refused;
    return flash_.ErasePage(c.address);
}

RamOutcome MaskRomCode::Program(const RamCommand& c, RamData& data) {
    using A = EcCodeFlash::Access;
    // The refusal check has to come first: the span below takes its length from the command as it
    // stands.
    if (auto refused = flash_.Refusal(kRamPiece, c.address, c.size, A::Write)) return *refused;
    return flash_.Program(c.address, std::span<const uint8_t>(data.data(), c.size));
}

RamOutcome MaskRomCode::Read(const RamCommand& c, RamData& data) {
    using A = EcCodeFlash::Access;
    if (auto refused = flash_.Refusal(kRamPiece, c.address, c.size, A::Read)) return *refused;
    return flash_.Read(c.address, c.size, data);
}

}  // namespace bench
