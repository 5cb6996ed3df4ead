// The mask-ROM code of 7B5x: a program in the chip itself that rewrites the embedded flash (the
// EbdFlashController's array, 32 KiB on 7B52) on the host's commands through two RAM buffers at
// 0x8000 and 0x8100 (ram_buffer_protocol.h).
//
// Start. The 8051 runs the mask ROM when it is released (0xF010 bit 0 cleared after a hold)
// while 0xF012 has bit 0 set and 0xF011 bit 0 clear. kStartUs later the code is up: it sets bits
// 0 and 1 of 0xF012 (0xF012 & 0x03 reads 0x03), keeps bit 0 of 0xF011 clear, and both buffers
// read ready (0x02).
//
// Commands (the status error codes as in ec_code_flash.h):
//   0x10  erase the whole flash: address 0, size the flash's size      chip erase time
//   0x11  erase one sector: its address, size 128 (the page stride)    page erase time
//   0x20  program `size` (1-128) bytes from the data area at address   a page program time
//                                                                      for each page touched
//   0x30  read `size` (1-128) bytes at address into the data area      read time per byte
// Any other command is answered with error 15.
//
// Stop. The host holds the 8051 (the code stops), then writes 0x00 to 0xF00E, 0x00 to 0xFE82,
// 0x10 to 0xFE83 and 0x03 to 0xFE80: the watchdog resets the chip (mcu_core.h), which clears bits
// 0 and 1 of 0xF012 and restarts the normal firmware; the buffers are plain RAM again.
//
// Problems(): those of the array (programming bytes not erased); the buffers log their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_chip.h"
#include "bench/models/ec_code_flash.h"
#include "bench/models/mcu_core.h"
#include "bench/models/ram_buffer_protocol.h"
#include "platform/virtual_clock.h"

namespace bench {

class MaskRomCode : public RegisterDevice, public McuCode, public RamBufferCode {
  public:
    static constexpr uint16_t kRegBootSelect = 0xF012;  // bit 0: the mask ROM; bit 1: it is up
    static constexpr uint16_t kRegBootGate = 0xF011;    // bit 0 clear for the mask ROM
    static constexpr uint8_t kSelectBit = 0x01;
    static constexpr uint8_t kUpBit = 0x02;
    static constexpr uint16_t kBufferBase = 0x8000;
    static constexpr uint64_t kStartUs = 1000;

    static constexpr uint8_t kCmdEraseAll = 0x10;
    static constexpr uint8_t kCmdEraseSector = 0x11;
    static constexpr uint8_t kCmdProgram = 0x20;
    static constexpr uint8_t kCmdRead = 0x30;

    MaskRomCode(plat::VirtualClock& clock, EcChip& chip, McuCore& core, EbdFlashController& flash);

    // Claims 0xF011, 0xF012 and the buffers.
    void Attach();

    // ---- McuCode ------------------------------------------------------------------------------
    McuProgram Kind() const override { return McuProgram::MaskRomCode; }
    bool Selected() const override;
    void Started(uint64_t atUs) override;
    void Stopped(uint64_t atUs) override;
    void Settle(uint64_t nowUs) override;
    void ResetSelection() override;

    // ---- RegisterDevice -----------------------------------------------------------------------
    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override { return flash_.Problems(); }

    // ---- RamBufferCode ------------------------------------------------------------------------
    std::string Unserved() const override;
    const char* Name() const override { return "the mask-ROM code"; }
    RamOutcome Run(const RamCommand& command, RamData& data) override;

    // ---- What happened ------------------------------------------------------------------------
    bool Up() const;
    RamBuffers& Buffers() { return buffers_; }
    EcCodeFlash& Flash() { return flash_; }

  private:
    struct CommandRow {
        uint8_t command;
        RamOutcome (MaskRomCode::*run)(const RamCommand&, RamData&);
    };
    static const CommandRow kCommands[];

    void ComeUp(uint64_t atUs);
    RamOutcome EraseAll(const RamCommand& c, RamData& data);
    RamOutcome EraseSector(const RamCommand& c, RamData& data);
    RamOutcome Program(const RamCommand& c, RamData& data);
    RamOutcome Read(const RamCommand& c, RamData& data);

    EcChip& chip_;
    McuCore& core_;
    EcCodeFlash flash_;
    RamBuffers buffers_;
    bool running_ = false;
    bool up_ = false;
    uint64_t upUs_ = 0;
};

}  // namespace bench
