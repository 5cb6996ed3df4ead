// The part of a first-vendor EC's normal firmware that performs SMBus transactions for the host:
// the host fills a request block in the EC's SRAM, laid out as an ACPI SMBus host-controller
// block, and starts the firmware, which performs the transaction on one of its buses and
// reports it in the block.
//
//   +0 protocol (the controllers' codes, smbus_segment.h)   +1 status: bit 7 done, bits 4-0 code
//   +2 slave address (8-bit form)   +3 command   +4..+35 data   +36 byte count
//
// Two blocks, each with its own start:
//   - 0xF900: the host writes 0x08 to 0xFF13, then 0x20 + bus to EXTCMD (0xFF10);
//   - 0xF460: the host writes 0x80 + bus to the SRAM byte 0xF32B.
// The firmware takes a request as it takes a byte from its ports (ec_firmware.h: kTakeUs after
// it was written, later when the 8051 was held or ran something else, never when it is dead);
// an EXTCMD request counts only if 0xFF13 holds 0x08 when the firmware takes it. Taking it, the
// firmware clears the start byte (EXTCMD or 0xF32B) to 0x00, reads the block and performs the
// transaction on the bus; once that is over on the wire it writes a read's bytes to the data
// field (a block's count to +36) and then 0x80 with the status code to +1. A protocol that is
// not one of the codes, or a block count of 0 or above 32, ends at once with
// UnsupportedProtocol. The firmware does not touch +1 before the end: the host clears it first.
//
// SetNeverServes(true) (bench option "+nosmbfw") gives a firmware that has no such service: it
// does not look at the start bytes (a request started meanwhile is never taken) and the done bit
// never comes, as with a dead firmware.
//
// Problems(): a request block written, or a second request started, while the firmware is still
// on the block's request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "bench/models/problem_log.h"
#include "bench/models/smbus_segment.h"
#include "platform/virtual_clock.h"

namespace bench {

class EcSmbus;

class SmbusMailboxFirmware : public RegisterDevice {
  public:
    static constexpr uint16_t kRegExtCmd = 0xFF10;
    static constexpr uint16_t kRegExtArg = 0xFF13;
    static constexpr uint8_t kExtArgSmbus = 0x08;
    static constexpr uint8_t kExtCmdSmbus = 0x20;  // + bus
    static constexpr uint16_t kBlockExtCmd = 0xF900;
    static constexpr uint16_t kRegSramStart = 0xF32B;
    static constexpr uint8_t kSramStartSmbus = 0x80;  // + bus
    static constexpr uint16_t kBlockSram = 0xF460;
    static constexpr uint16_t kBlockSize = 37;
    static constexpr uint16_t kStatus = 1, kAddress = 2, kCommand = 3, kData = 4, kCount = 36;
    static constexpr uint8_t kDone = 0x80;

    SmbusMailboxFirmware(plat::VirtualClock& clock, EcChip& chip, EcSmbus& buses);

    void Attach();
    void SetNeverServes(bool never) { never_ = never; }
    // A firmware busy elsewhere: each request's done bit comes `us` later than the wire would
    // let it (its results with it).
    void SetAnswerDelayUs(uint64_t us) { answerDelayUs_ = us; }
    bool NeverServes() const { return never_; }
    // Requests the firmware has performed (or ended at once), both blocks together.
    uint64_t Served() const { return served_; }

    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override { return problems_.Lines(); }

  private:
    struct Waiting {
        uint16_t block;
        uint16_t startReg;
        uint8_t bus;
        uint64_t writtenUs;
    };
    struct Running {
        uint16_t block;
        uint64_t doneAtUs;
        bool read;
        SmbusOutcome outcome;
    };

    void Settle();
    bool TakeWaiting();
    void Perform(const Waiting& request, uint64_t atUs);
    void Finish();
    std::optional<Waiting> StartOf(uint16_t addr, uint8_t value) const;
    bool InBlock(uint16_t addr, uint16_t block) const;
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    EcChip& chip_;
    EcSmbus& buses_;
    bool never_ = false;
    uint64_t answerDelayUs_ = 0;
    std::optional<Waiting> waiting_;
    std::optional<Running> running_;
    uint64_t served_ = 0;
    ProblemLog problems_{"smbus firmware: "};
};

}  // namespace bench
