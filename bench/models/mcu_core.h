// The 8051 core of a first-vendor EC: its reset bit, its watchdog reset, and which program it
// runs.
//
// Reset register `regMcuReset` (0xFF14; 0xF010 on 7B5x, 0x0507 on C5x): while bit 0 is set the
// 8051 is held in reset and runs nothing, so no firmware answers. The register's other bits keep
// what the host writes. The 8051 acts on what the host writes there: a value poked into the
// chip's memory, or loaded with the RAM a board keeps between runs, holds nothing until the host
// writes the register (a run starts with the 8051 running its normal firmware).
//
// Programs. When the 8051 is released (bit 0 set, then cleared) it runs the first program whose
// selection the chip's registers show, in the order the programs were added: the mask-ROM code of
// 7B5x (mask_rom_code.h), the bootstrap code of 4F8x/4F9x (bootstrap_code.h), and last the normal
// EC firmware (ec_firmware.h), which is always selected. A selected program that is not there (a
// bootstrap code missing from the flash) runs nothing. A fresh chip runs its normal firmware. A
// program can hand the 8051 to another one without a reset (the bootstrap code's leave command).
//
// On 7B5x 0xFF14 is an ordinary register: a hold written there holds nothing.
//
// Watchdog (0xFE80, not on C5x): a write with bit 0 set resets the chip, which takes
// kWatchdogResetUs: meanwhile nothing runs; then the programs' selection registers are back at
// their reset values, the reset bit is cleared and the 8051 starts the normal firmware. The
// sequence a host writes before is checked when the watchdog fires: the 8051 held, and on 7B5x
// 0x00 in 0xF00E, 0x00 in 0xFE82 and 0x10 in 0xFE83, on the other families 0xC0 in 0xFE83. A
// write with bit 0 clear (0x48 stops the watchdog) does nothing.
//
// Time. The core and its programs work lazily on the board's virtual clock: every access to one
// of their registers or ports first calls Settle(), which lets whatever has become due happen.
//
// Problems(): a watchdog reset without the sequence above; then, as long as it holds, the state a
// run must not leave the EC in: the 8051 held, no program running, or a program other than the
// normal firmware running.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "bench/models/problem_log.h"
#include "platform/virtual_clock.h"

namespace bench {

enum class McuProgram { None, NormalFirmware, MaskRomCode, BootstrapCode };

// "the normal firmware", "the mask-ROM code", "the bootstrap code", "no program".
const char* McuProgramName(McuProgram program);

// A program the 8051 can run.
class McuCode {
  public:
    virtual ~McuCode() = default;
    virtual McuProgram Kind() const = 0;
    // Whether the chip's registers select this program for the next release of the 8051.
    virtual bool Selected() const = 0;
    // Whether the program is there to run.
    virtual bool Present() const { return true; }
    // The 8051 begins running the program at `atUs`.
    virtual void Started(uint64_t atUs) = 0;
    // The 8051 stops running it at `atUs`: held, reset, or handed to another program.
    virtual void Stopped(uint64_t atUs) = 0;
    // Lets the program's work that is due by `nowUs` happen.
    virtual void Settle(uint64_t nowUs) { (void)nowUs; }
    // A watchdog reset puts the program's selection registers back to their reset values.
    virtual void ResetSelection() {}
};

class McuCore : public RegisterDevice {
  public:
    static constexpr uint8_t kHoldBit = 0x01;
    static constexpr uint16_t kRegWatchdog = 0xFE80;
    static constexpr uint8_t kWatchdogReset = 0x01;
    static constexpr uint64_t kWatchdogResetUs = 50000;

    // The reset register of a chip ID's family.
    static uint16_t ResetRegisterOf(uint16_t chipId);

    McuCore(plat::VirtualClock& clock, EcChip& chip);

    // Claims the reset register and the watchdog on the chip.
    void Attach();
    // Adds a program; earlier ones take precedence when several are selected.
    void AddCode(McuCode& code);

    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override;

    // Lets everything due by now happen, in the core and in every program. The queries below
    // settle first, so that they show the state as of now.
    void Settle() const;

    // ---- What the 8051 does -------------------------------------------------------------------
    uint16_t ResetRegister() const { return resetReg_; }
    bool Held() const { return held_; }
    bool Resetting() const;
    // The program the 8051 runs now (None while held or resetting).
    McuProgram Running() const;
    // What the 8051 does, for problem lines: "the 8051 is held in reset", "the normal firmware
    // runs", "no program runs", "the chip is in its watchdog reset".
    std::string Doing() const;
    // The lines of Problems() about the state the EC is in now; empty when it is left safe.
    std::vector<std::string> UnsafeState() const;
    const ProblemLog& Logged() const { return problems_; }

    // Hands the 8051 from the running program to `next` at `atUs`, without a reset.
    void HandOver(McuProgram next, uint64_t atUs);

    // ---- Fixtures -----------------------------------------------------------------------------
    // The reset bit as a host's read-modify-write sets and clears it, without counting an
    // access.
    void Hold();
    void Release();

  private:
    McuCode* Find(McuProgram program) const;
    void SettleNow();
    void WriteReset(uint8_t value);
    void Boot(uint64_t atUs);
    void Stop(uint64_t atUs);
    void Watchdog(uint8_t value);
    void CheckResetSequence();
    void FinishReset();
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    EcChip& chip_;
    uint16_t resetReg_;
    bool hasWatchdog_;
    std::vector<McuCode*> codes_;
    McuCode* running_ = nullptr;  // null: nothing runs (held, resetting, or a missing program)
    bool held_ = false;
    bool resetting_ = false;
    uint64_t resetDoneUs_ = 0;
    bool settling_ = false;
    ProblemLog problems_{"8051: "};
};

}  // namespace bench
