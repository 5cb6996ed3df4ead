// The SMBus device (SMBD) of a first-vendor EC: the EC's SMBus slave, through which a host on
// the SMBus reads and writes the EC's whole 16-bit address space (registers, SRAM, the embedded-
// flash controller, the programs' registers), with the same behaviour as any other way into the
// chip (EcChip::Read and Write, one byte at a time as the wire carries it). It is hardware: it
// answers whatever the 8051 does (held, running the bootstrap code), except while the chip is in
// its watchdog reset, when it acknowledges nothing.
//
// Register-access protocol (the command byte decides the framing; the SMBus protocol the host
// chose is not visible to a slave):
//   0x00  SetAdr: two data bytes, the address's high byte then its low byte, set the register
//         pointer (as the second byte arrives)
//   0x01  write one data byte at the pointer            (write byte)
//   0x02  write two data bytes from the pointer         (write word)
//   0x03  a count of 1 to 32, then that many bytes      (write block)
//   0x80 + (n mod 32), n = 1 to 32: after a repeated start the device sends n bytes from the
//         pointer: 0x81 the one byte (read byte), 0x82 the two (read word), every other one
//         (0x80 = 32 bytes, 0x83 to 0x9F) the count n first, then the bytes (read block)
// Each data byte is written into the EC as it is acknowledged, and each byte read is fetched from
// the EC as the host clocks it out, so a register with read side effects is read exactly as often
// as its byte crosses the wire and never ahead. The pointer advances one a byte, wrapping at
// 0xFFFF, and is kept between transactions.
//
// What the device does not acknowledge: a command byte that is none of the above (the host sees
// a command NACK), a data byte beyond what the command takes (a third byte after SetAdr, a second
// after 0x01, a block count of 0 or above 32, data after a read command), and the address while
// the chip is in its watchdog reset. A byte read with no read command before it (a receive byte,
// or a repeated start after a write command) and bytes read past the command's n read 0xFF, the
// released line; a quick command is acknowledged and does nothing. Each of these, a SetAdr or block cut short, and a read that stops before its n
// bytes are in Problems().
//
// Its address: the register `SMBDADR` (0x1B14, 0xFD14 on 7B5x) holds it in its 8-bit form (bit 0
// is not compared); it is 0xC0 at power-up and, as the rest of the EC's RAM, lost when the power
// goes and kept while the board stays powered (the bench's state folder keeps it with the RAM).
// The watchdog reset leaves it as it is. A new address takes effect at the next start condition
// after the write: the transaction that writes SMBDADR through the device finishes at the old
// address, and the next one must use the new. A write of SMBDADR through the EC's own registers
// (its index window) moves the device at once.
//
//   bench::SmbdDevice& dev = bench::AddSmbdDevice(ec);   // SMBDADR at its power-up value
//   dev.AttachTo(bench::EcSmbusOf(first)->Segment(0));   // now it answers at 0xC0 on bus 0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "bench/models/problem_log.h"
#include "bench/models/smbus_device.h"
#include "bench/models/smbus_segment.h"

namespace bench {

struct SmbdCounters {
    uint64_t transactions = 0;  // starts the device acknowledged (a repeated start counts)
    uint64_t setAdrs = 0;       // pointers set by command 0x00
    uint64_t bytesWritten = 0;  // data bytes written into the EC
    uint64_t bytesRead = 0;     // bytes fetched from the EC
    uint64_t refused = 0;       // bytes and addresses not acknowledged
};

class SmbdDevice : public RegisterDevice, public SmbusDevice {
  public:
    static constexpr uint16_t kRegSmbdAdr = 0x1B14;
    static constexpr uint16_t kRegSmbdAdr7B5x = 0xFD14;
    static constexpr uint8_t kPowerUpAddress = 0xC0;

    static constexpr uint8_t kCmdSetAdr = 0x00;
    static constexpr uint8_t kCmdWriteByte = 0x01;
    static constexpr uint8_t kCmdWriteWord = 0x02;
    static constexpr uint8_t kCmdWriteBlock = 0x03;
    static constexpr uint8_t kCmdRead = 0x80;  // + (n mod 32)
    static constexpr uint8_t kMaxBlock = 32;

    // The SMBDADR register of a chip ID's family.
    static uint16_t AddressRegisterOf(uint16_t chipId);

    // The device of `chip`; it claims SMBDADR on the chip and gives it its power-up value.
    explicit SmbdDevice(EcChip& chip);

    // Puts the device on `segment` at the address SMBDADR holds; it follows that register from
    // here on. False (and the device on no segment) when another device answers there.
    bool AttachTo(SmbusSegment& segment);
    // Moves the device to the address SMBDADR holds now, after its RAM was loaded from a state.
    void FollowAddressRegister();

    // ---- SmbusDevice --------------------------------------------------------------------------
    bool Start(bool read) override;
    bool Write(uint8_t value) override;
    uint8_t Read(bool last) override;
    void Stop() override;

    // ---- RegisterDevice (SMBDADR) -------------------------------------------------------------
    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override { return problems_.Lines(); }
    void PowerLost() override { powered_ = false; }

    // ---- What the device holds and did --------------------------------------------------------
    uint16_t AddressRegister() const { return adrReg_; }
    // The address SMBDADR holds (8-bit form).
    uint8_t Address() const { return chip_.Peek(adrReg_); }
    // The address the device answers at on its segment; none when on no segment.
    std::optional<uint8_t> AnswersAt() const { return answersAt_; }
    // The segment the device is on; none when on none.
    SmbusSegment* Segment() const { return segment_; }
    uint16_t Pointer() const { return pointer_; }
    const SmbdCounters& Counters() const { return counters_; }
    EcChip& Chip() { return chip_; }

  private:
    enum class Phase { Idle, Command, Writing, ReadArmed, Reading, Unarmed, Refusing };

    bool InReset() const;
    bool Refuse(const char* fmt, ...) BENCH_PRINTF(2, 3);
    bool TakeData(uint8_t value);
    uint8_t ReadCount() const;
    void EndTransaction();
    void Follow();
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    EcChip& chip_;
    uint16_t adrReg_;
    SmbusSegment* segment_ = nullptr;
    std::optional<uint8_t> answersAt_;
    bool powered_ = true;
    bool addressed_ = false;      // between an acknowledged start and the stop
    bool followPending_ = false;  // SMBDADR was written by the transaction under way

    Phase phase_ = Phase::Idle;
    uint8_t command_ = 0;
    unsigned taken_ = 0;      // data bytes taken after the command (a block's count included)
    uint8_t blockCount_ = 0;  // the count of a write block
    uint8_t setAdrHigh_ = 0;
    bool countSent_ = false;  // a block read's count byte is out
    unsigned sent_ = 0;       // data bytes sent in this read
    uint16_t pointer_ = 0;

    SmbdCounters counters_;
    ProblemLog problems_{"SMBus device: "};
};

// Gives `chip` its SMBus device (kept by the chip), on no segment yet; the one already there if
// it has one. SMBDADR is set to its power-up value when the device is made.
SmbdDevice& AddSmbdDevice(EcChip& chip);
// The chip's SMBus device, or null.
SmbdDevice* SmbdDeviceOf(const EcChip& chip);

// Gives a first EC (one on an index window, with its SMBus side) its own SMBus device; on 4F8x
// and 4F9x the device shares the pins of the EC's own bus 2, so the EC answers itself there at
// SMBDADR (the loopback a tool can test with). Null for plain memory.
SmbdDevice* AddOwnSmbusDevice(EcChip& chip);

// Whether a chip ID's SMBus device sits on its own bus 2 (4F8x, 4F9x).
bool SmbdOnOwnBus2(uint16_t chipId);

}  // namespace bench
