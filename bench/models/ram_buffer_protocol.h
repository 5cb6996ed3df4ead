// The two RAM buffers through which a program running on the EC (the mask-ROM code of 7B5x, the
// bootstrap code of 4F8x/4F9x) takes flash commands from the host.
//
// Buffer n (0 or 1) lies at base + 0x100·n (base 0x8000 for the mask ROM, 0xEC00 for the
// bootstrap code):
//   +0x00-0x7F  data area: what a program command writes, what a read command leaves
//   +0xF0-0xF7  command block: bytes 0-2 flash address bits 23-16, 15-8, 7-0; bytes 3-5 size bits
//               23-16, 15-8, 7-0; byte 6 status; byte 7 command
// Status byte (block byte 6): bit 1 set when the buffer is ready (its last command finished),
// bits 7-4 the error code of that command (kRamError...). Once the code is up both buffers read
// ready (0x02).
//
// The host writes the whole block in one go, byte 6 = 0 clearing the status; writing byte 7
// starts the command. The code carries out one command at a time, in the order they were
// written: a command written while the other buffer's command runs waits for it, so a host that
// keeps both buffers busy in turn has the next command ready when one finishes. The buffer stays
// busy (status bit 1 clear) until its command is done, then reads 0x02 | error << 4; a read leaves
// its bytes in the data area at that moment. Everything else in the buffers' 0x200 bytes is plain
// memory, and while no code serves them the buffers are plain memory too.
//
// Problems(): a command written while no code serves the buffers (the 8051 held, the normal
// firmware running, the code still starting or leaving), a command block or data area written
// while its buffer is busy, a data area read while its read command is still busy, a status byte
// written with anything but 0, a command the code does not know (answered with error 15), and a
// command cut short because the code stopped (the 8051 held or reset) while it was busy.
// Reads of the buffers are never a problem otherwise: a memory dump reads them too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "bench/models/mcu_core.h"
#include "bench/models/problem_log.h"
#include "platform/virtual_clock.h"

namespace bench {

// Error codes of the status byte's bits 7-4.
constexpr uint8_t kRamErrorNone = 0;
constexpr uint8_t kRamErrorInvalidAddress = 1;
constexpr uint8_t kRamErrorInvalidSize = 2;
constexpr uint8_t kRamErrorInvalidAddressSize = 3;  // address and size each fit, not together
constexpr uint8_t kRamErrorWriteProtected = 4;
constexpr uint8_t kRamErrorReadProtected = 5;
constexpr uint8_t kRamErrorNoNormalCodeHeader = 8;  // bootstrap code only
constexpr uint8_t kRamErrorBadChecksum = 9;         // bootstrap code only
constexpr uint8_t kRamErrorInvalidCommand = 15;

constexpr uint32_t kRamDataSize = 128;
using RamData = std::array<uint8_t, kRamDataSize>;

// A command as the code takes it from a command block.
struct RamCommand {
    unsigned buffer;
    uint8_t command;
    uint32_t address;
    uint32_t size;
    uint64_t startUs;  // when the code begins it (after the command before it)
};

// What the code made of a command.
struct RamOutcome {
    uint8_t error = kRamErrorNone;
    uint64_t us = 0;    // how long the buffer stays busy
    uint32_t fill = 0;  // bytes of the data copy that go to the data area when done (a read)
};

// A program that serves the buffers.
class RamBufferCode {
  public:
    virtual ~RamBufferCode() = default;
    // Empty while the code takes commands; else what keeps it from taking any, for problem
    // lines ("the 8051 is held in reset", "the mask-ROM code is still starting").
    virtual std::string Unserved() const = 0;
    // "the mask-ROM code".
    virtual const char* Name() const = 0;
    // Carries out `command`. `data` is a copy of the buffer's data area as the command starts: a
    // program takes its bytes from it, a read puts its bytes into it (RamOutcome::fill).
    virtual RamOutcome Run(const RamCommand& command, RamData& data) = 0;
};

class RamBuffers : public RegisterDevice {
  public:
    static constexpr unsigned kCount = 2;
    static constexpr uint16_t kStride = 0x100;
    static constexpr uint16_t kBlockOffset = 0xF0;
    static constexpr uint16_t kStatusOffset = 0xF6;
    static constexpr uint16_t kCommandOffset = 0xF7;
    static constexpr uint8_t kReady = 0x02;

    // The command a buffer took, with how it ended.
    struct Record {
        RamCommand command;
        RamOutcome outcome;
        uint64_t doneUs;
    };

    RamBuffers(plat::VirtualClock& clock, EcChip& chip, McuCore& core, uint16_t base,
               RamBufferCode& code);

    // Claims both buffers on the chip.
    void Attach();
    uint16_t DataArea(unsigned n) const { return static_cast<uint16_t>(base_ + kStride * n); }
    uint16_t CommandBlock(unsigned n) const {
        return static_cast<uint16_t>(DataArea(n) + kBlockOffset);
    }
    uint16_t StatusByte(unsigned n) const {
        return static_cast<uint16_t>(DataArea(n) + kStatusOffset);
    }

    // The code is up from `atUs`: both buffers idle and ready.
    void Open(uint64_t atUs);
    // The code stops at `atUs`: a command done by then finishes, one still busy is cut short.
    void Close(uint64_t atUs);
    // Finishes the commands done by `nowUs`.
    void Settle(uint64_t nowUs);

    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override { return problems_.Lines(); }

    bool Busy(unsigned n) const;
    // Every command the code took, in order.
    const std::vector<Record>& Log() const;

  private:
    struct Buffer {
        std::optional<size_t> pending;  // index into log_ of the command still busy
        RamData data{};                 // the data copy of that command
        bool told = false;              // a problem about touching it while busy was logged
    };

    void StartCommand(unsigned n);
    void Finish(unsigned n);
    void TouchedWhileBusy(unsigned n, const char* what);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    EcChip& chip_;
    McuCore& core_;
    uint16_t base_;
    RamBufferCode& code_;
    std::array<Buffer, kCount> buffers_{};
    bool open_ = false;
    uint64_t freeUs_ = 0;  // when the code is done with the commands taken so far
    std::vector<Record> log_;
    ProblemLog problems_{"RAM buffers: "};
};

}  // namespace bench
