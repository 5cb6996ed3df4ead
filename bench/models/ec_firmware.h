// The normal EC firmware of a first-vendor EC, as far as a flash tool meets it: the answers it
// gives to the requests that stop it or ask it to step aside before the flash is rewritten, and
// that let it go again afterwards. It answers only while the 8051 runs it (mcu_core.h).
//
// Requests and answers:
//   - mailbox 0xFF01: the host writes 0x02; kMailboxAnswerUs later the firmware sets it to 0x82
//     (it is then ready to be held);
//   - KBC command 0xD8 on port 0x64: the firmware answers with 0x02 in register 0xF710 as it
//     takes the byte. When the 8051 is released again after a hold, the restarted firmware clears
//     0xF710 to 0x00 kRestartUs after its start, and then expects ACPI command 0x8C on port 0x66,
//     which ends the flash mode 0xD8 began;
//   - KBC commands 0x8E then 0x9C on port 0x64: the firmware steps aside (it leaves the flash
//     alone) until KBC command 0x8F;
// The firmware takes a byte kTakeUs after it was written to its ports (kbc_ports.h), or after the
// firmware started if it was not running then; a byte waits in the input buffer while the 8051 is
// held or another program runs. A dead firmware (SetDead, bench option "+deadfw") takes nothing
// and answers nothing, so a tool's time-outs can be tried.
//
// Problems(): a byte the firmware has no use for (a KBC or ACPI command other than those above,
// a data byte), 0x9C without 0x8E right before it, 0x8F without a step aside, 0x8C without 0xD8
// before it or before 0xF710 was cleared; then, as long as it holds, the state a run must not
// leave the firmware in: stepped aside (0x9C without 0x8F), or in the flash mode of 0xD8 (no 0x8C).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "bench/models/mcu_core.h"
#include "bench/models/problem_log.h"
#include "platform/virtual_clock.h"

namespace bench {

class KbcPorts;

class NormalFirmware : public RegisterDevice, public McuCode {
  public:
    static constexpr uint16_t kRegMailbox = 0xFF01;
    static constexpr uint8_t kMailboxRequest = 0x02;
    static constexpr uint8_t kMailboxAnswer = 0x82;
    static constexpr uint16_t kRegFlashMode = 0xF710;
    static constexpr uint8_t kFlashModeReady = 0x02;

    static constexpr uint16_t kKbcCommandPort = 0x64;
    static constexpr uint16_t kAcpiCommandPort = 0x66;
    static constexpr uint8_t kKbcFlashMode = 0xD8;
    static constexpr uint8_t kKbcStepAsideFirst = 0x8E;
    static constexpr uint8_t kKbcStepAside = 0x9C;
    static constexpr uint8_t kKbcResume = 0x8F;
    static constexpr uint8_t kAcpiFlashModeEnd = 0x8C;

    static constexpr uint64_t kMailboxAnswerUs = 5000;
    static constexpr uint64_t kTakeUs = 1000;
    static constexpr uint64_t kRestartUs = 20000;

    // A byte the firmware took from its ports.
    struct Taken {
        uint16_t port;
        uint8_t value;
        uint64_t atUs;
    };

    NormalFirmware(plat::VirtualClock& clock, EcChip& chip, McuCore& core);

    // Claims the mailbox and 0xF710 on the chip.
    void Attach();
    // The ports whose input buffers the firmware empties (null: none).
    void ConnectPorts(KbcPorts* ports) { ports_ = ports; }

    // ---- McuCode ------------------------------------------------------------------------------
    McuProgram Kind() const override { return McuProgram::NormalFirmware; }
    bool Selected() const override { return true; }
    void Started(uint64_t atUs) override;
    void Stopped(uint64_t atUs) override;
    void Settle(uint64_t nowUs) override;

    // ---- RegisterDevice -----------------------------------------------------------------------
    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override;

    // ---- The ports' side ----------------------------------------------------------------------
    // When the firmware takes a byte written to its ports at `writtenUs`; none while it does not
    // run or is dead.
    std::optional<uint64_t> TakeTime(uint64_t writtenUs) const;
    // The firmware takes `value` from `port` (a command port when `command`) at `atUs`.
    void Take(uint16_t port, uint8_t value, bool command, uint64_t atUs);

    // ---- Fixtures -----------------------------------------------------------------------------
    void SetDead(bool dead) { dead_ = dead; }
    bool Dead() const { return dead_; }

    // ---- What happened ------------------------------------------------------------------------
    bool SteppedAside() const;
    // 0xD8 was taken and no 0x8C since.
    bool InFlashMode() const;
    // Every byte taken from the ports, in order.
    const std::vector<Taken>& Log() const;
    // The lines of Problems() about the state the firmware is in now; empty when it is left safe.
    std::vector<std::string> UnsafeState() const;
    const ProblemLog& Logged() const { return problems_; }

  private:
    struct CommandRow {
        uint16_t port;
        uint8_t value;
        void (NormalFirmware::*run)(uint64_t atUs);
    };
    static const CommandRow kCommands[];

    bool Answers() const { return running_ && !dead_; }
    void Work(uint64_t uptoUs);
    void Command(uint16_t port, uint8_t value, uint64_t atUs);
    void FlashMode(uint64_t atUs);
    void StepAsideFirst(uint64_t atUs);
    void StepAside(uint64_t atUs);
    void Resume(uint64_t atUs);
    void FlashModeEnd(uint64_t atUs);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    EcChip& chip_;
    McuCore& core_;
    KbcPorts* ports_ = nullptr;
    bool dead_ = false;
    bool running_ = false;
    uint64_t runningSinceUs_ = 0;
    std::optional<uint64_t> requestUs_;     // 0x02 written to the mailbox then
    std::optional<uint64_t> clearFlashUs_;  // the restarted firmware clears 0xF710 then
    bool armed_ = false;                    // 0x8E was the last command
    bool steppedAside_ = false;
    bool flashMode_ = false;
    std::vector<Taken> log_;
    ProblemLog problems_{"firmware: "};
};

}  // namespace bench
