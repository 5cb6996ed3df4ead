// The bootstrap code of 4F8x/4F9x: a program kept in the first 4 KiB of the chip's embedded
// flash (bootstrap_image.h gives its header) that rewrites the rest of the flash on the host's
// commands through two RAM buffers at 0xEC00 and 0xED00 (ram_buffer_protocol.h).
//
// Register 0x0E0F: bit 0 selects the bootstrap code for the next release of the 8051 (and stays
// set while it runs), bit 1 is set by the code once it is up, bits 4 and 5 give the code its RAM
// buffers.
//
// Start. The host writes 0x48 to 0xFE80 (the watchdog stopped), holds the 8051 (0xFF14 bit 0),
// writes the family's unlock value (EbdFlashFamily::unlockValue, 0x9C) to 0x1024, 0x80 to 0x1000
// and 0x00 to 0x1001 (the flash opened to the code), sets bits 0, 4 and 5 of 0x0E0F and clears
// its bit 1, and releases the 8051. If the first 4 KiB hold the bootstrap code it runs: kStartUs
// later it sets 0x0E0F bit 1 and both buffers read ready (0x02). Without the code nothing runs
// and bit 1 stays clear. What the start found is checked as the code starts (see Problems()); a
// code started without the flash opened to it refuses every erase and program (error 4).
//
// Commands (the status error codes as in ec_code_flash.h):
//   0x11  erase one sector: its address, size 128                      page erase time
//   0x30  read `size` (1-128) bytes at address into the data area      read time per byte
//   0x40  program the page at address (a multiple of 128) from the     page erase and
//         data area: size always 128; the code erases the page first   page program time
//   0x70  check the normal code's header and checksum: error 8 with    kChecksumUsPerKiB of
//         no header, 9 with a wrong sum                                the length
//   0x80  leave: kLeaveUs later the code clears bits 0 and 1 of        kLeaveUs
//         0x0E0F and hands the 8051 to the normal firmware; the
//         buffers are plain RAM again
// The code itself, 0x0000-0x0FFF, is write protected: erase and program there give error 4. Any
// other command is answered with error 15. No command is taken after 0x80.
//
// Problems(): a start with the watchdog running (0xFE80 without bits 3 and 6 set), with bits 4
// and 5 of 0x0E0F clear, or without the flash opened to the code; then those of the array
// (programming bytes not erased). The buffers log their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/models/bootstrap_image.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_chip.h"
#include "bench/models/ec_code_flash.h"
#include "bench/models/mcu_core.h"
#include "bench/models/problem_log.h"
#include "bench/models/ram_buffer_protocol.h"
#include "platform/virtual_clock.h"

namespace bench {

class BootstrapCode : public RegisterDevice, public McuCode, public RamBufferCode {
  public:
    static constexpr uint16_t kRegControl = 0x0E0F;
    static constexpr uint8_t kSelectBit = 0x01;
    static constexpr uint8_t kUpBit = 0x02;
    static constexpr uint8_t kBufferBits = 0x30;
    static constexpr uint16_t kBufferBase = 0xEC00;
    static constexpr uint16_t kRegWatchdog = 0xFE80;
    static constexpr uint8_t kWatchdogStopped = 0x48;
    static constexpr uint64_t kStartUs = 2000;
    static constexpr uint64_t kLeaveUs = 1000;
    static constexpr uint64_t kChecksumUsPerKiB = 40;

    static constexpr uint8_t kCmdEraseSector = 0x11;
    static constexpr uint8_t kCmdRead = 0x30;
    static constexpr uint8_t kCmdProgramPage = 0x40;
    static constexpr uint8_t kCmdChecksum = 0x70;
    static constexpr uint8_t kCmdLeave = 0x80;

    // Whether a chip ID's family keeps a bootstrap code (4F8x, 4F9x).
    static bool FamilyHasIt(uint16_t chipId);

    BootstrapCode(plat::VirtualClock& clock, EcChip& chip, McuCore& core,
                  EbdFlashController& flash);

    // Claims 0x0E0F and the buffers.
    void Attach();

    // ---- McuCode ------------------------------------------------------------------------------
    McuProgram Kind() const override { return McuProgram::BootstrapCode; }
    bool Selected() const override;
    bool Present() const override;
    void Started(uint64_t atUs) override;
    void Stopped(uint64_t atUs) override;
    void Settle(uint64_t nowUs) override;
    void ResetSelection() override;

    // ---- RegisterDevice -----------------------------------------------------------------------
    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override;

    // ---- RamBufferCode ------------------------------------------------------------------------
    std::string Unserved() const override;
    const char* Name() const override { return "the bootstrap code"; }
    RamOutcome Run(const RamCommand& command, RamData& data) override;

    // ---- Fixtures and what happened -----------------------------------------------------------
    // Writes the bootstrap code into the first 4 KiB of the flash.
    void Install();
    bool Up() const;
    // The flash was opened to the code when it started.
    bool FlashOpen() const { return flashOpen_; }
    RamBuffers& Buffers() { return buffers_; }
    EcCodeFlash& Flash() { return flash_; }

  private:
    struct CommandRow {
        uint8_t command;
        RamOutcome (BootstrapCode::*run)(const RamCommand&, RamData&);
    };
    static const CommandRow kCommands[];

    void CheckStart();
    void ComeUp(uint64_t atUs);
    void Leave(uint64_t atUs);
    std::optional<RamOutcome> Locked() const;
    RamOutcome EraseSector(const RamCommand& c, RamData& data);
    RamOutcome Read(const RamCommand& c, RamData& data);
    RamOutcome ProgramPage(const RamCommand& c, RamData& data);
    RamOutcome Checksum(const RamCommand& c, RamData& data);
    RamOutcome LeaveCommand(const RamCommand& c, RamData& data);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    EcChip& chip_;
    McuCore& core_;
    EbdFlashController& controller_;
    EcCodeFlash flash_;
    RamBuffers buffers_;
    bool running_ = false;
    bool up_ = false;
    uint64_t upUs_ = 0;
    bool flashOpen_ = false;
    std::optional<uint64_t> leaveUs_;  // 0x80 was taken: the code leaves then
    ProblemLog problems_{"bootstrap code: "};
};

// Writes the bootstrap code into the first 4 KiB of `chip`'s flash; false when the chip has no
// bootstrap code machinery (not a 4F8x/4F9x, or its models are not on it).
bool InstallBootstrapCode(EcChip& chip);

}  // namespace bench
