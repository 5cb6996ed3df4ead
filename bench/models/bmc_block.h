// The BMC block of a C5x bridge chip: a USB-PD transmitter and receiver on a CC line
// (cc_line.h) whose registers sit in the chip's XRAM at 0x0600-0x0651. A host reaches them as it
// reaches the chip's other registers (through the chip's Vux debug interface, vux_target.h).
//
//   0600       configuration: bit 0 the transmitter on; bit 1 SOP' and bit 2 SOP'' detected
//              (the receiver takes messages, GoodCRCs included, only on the SOP* enabled here)
//   0602       events, each cleared by writing it 1: bit 0 a message was received, bit 1 the
//              transmission is done, bit 2 the transmission was discarded (the line was busy at
//              its start), bit 3 no GoodCRC came within tReceive, bit 4 a GoodCRC was received
//   0603       status: bit 0 the CC line busy (anything on it, the chip's own signal included) and
//              bit 1 a GoodCRC being sent, both as they are now; bits 2-6 latched as a message
//              is taken (K-code error, Rx length error, BIST test data, BIST carrier mode 2, Rx
//              bit error), each cleared by writing it 1 (so 0x4C clears the three error bits)
//   0607       bit 0 the receiver on
//   0610       transmit start: bit 0 starts the message in the transmit buffer on the SOP* of
//              bits 4-6 (0 SOP', 1 SOP''); bit 0 reads 1 until its EOP
//   0612-062F  transmit buffer: the header (bits 15-8, bits 7-0), then the data objects, each
//              bits 7-0 first; the header's Number of Data Objects says how many are sent
//   0630       received: bits 0-2 Number of Data Objects, bits 4-6 the SOP* (0 SOP', 1 SOP'')
//   0631       received: the message's bytes (header and data objects)
//   0632-064F  receive buffer: the header (bits 15-8, bits 7-0), then the data objects; a
//              message replaces what it covers and leaves the rest
//   0650-0651  the header of the last GoodCRC received (bits 15-8, bits 7-0)
// The rest of the block keeps what is written. The transmitter takes the buffer at the start;
// the message reaches the line kStartTime later. The receiver answers every message it takes
// with a GoodCRC kTurnaround after its EOP (status bit 1 from the EOP to the GoodCRC's own).
//
// The chip's 8051 firmware drives the block itself while it runs: kServiceTime after an event
// it takes what the event brought, clearing the events and the receive packet byte (0630). A
// host that does not halt the 8051 first (`firmwareRuns`) sees its events go.
//
// Problems(): a transmit start with the transmitter off, on a SOP* other than 0 and 1, or while
// a message is still being sent; the first transmit start while the firmware runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "bench/models/cc_line.h"
#include "bench/models/ec_chip.h"
#include "bench/models/problem_log.h"

namespace bench {

class BmcBlock : public RegisterDevice, public CcEnd {
  public:
    static constexpr uint16_t kFirst = 0x0600;
    static constexpr uint16_t kCount = 0x52;
    static constexpr uint16_t kRegConfig = 0x0600;
    static constexpr uint16_t kRegEvents = 0x0602;
    static constexpr uint16_t kRegStatus = 0x0603;
    static constexpr uint16_t kRegReceiver = 0x0607;
    static constexpr uint16_t kRegStart = 0x0610;
    static constexpr uint16_t kRegTxHeader = 0x0612;
    static constexpr uint16_t kRegRxPacket = 0x0630;
    static constexpr uint16_t kRegRxHeader = 0x0632;
    static constexpr uint16_t kRegGoodCrc = 0x0650;
    static constexpr uint8_t kReceived = 0x01;
    static constexpr uint8_t kTxDone = 0x02;
    static constexpr uint8_t kTxDiscarded = 0x04;
    static constexpr uint8_t kNoGoodCrc = 0x08;
    static constexpr uint8_t kGoodCrcReceived = 0x10;
    static constexpr uint8_t kCcBusy = 0x01;
    static constexpr uint8_t kSendingGoodCrc = 0x02;
    static constexpr uint8_t kLatchedStatus = 0x7C;
    static constexpr PinTime kStartTime = 5 * kPinTimePerUs;
    static constexpr PinTime kTurnaround = 50 * kPinTimePerUs;
    static constexpr PinTime kReceiveTime = 1100 * kPinTimePerUs;  // tReceive
    static constexpr PinTime kServiceTime = 20 * kPinTimePerUs;

    // `now` gives the time of the host's access; `firmwareRuns` whether the chip's 8051 runs.
    BmcBlock(CcLine& line, std::function<PinTime()> now, std::function<bool()> firmwareRuns);
    void Attach(EcChip& chip);

    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override { return problems_.Lines(); }
    void Arrived(const PdMessage& message, PinTime end, uint8_t flaws) override;

    // The registers as they are now, for tests (settles first, no access counted).
    uint8_t Peek(uint16_t addr);
    uint64_t FirmwareServices() const { return services_; }

  private:
    uint8_t& Reg(uint16_t addr) { return regs_[addr - kFirst]; }
    bool Detects(Sop sop) const;
    void Start(uint8_t value, PinTime at);
    PdMessage TransmitBuffer(Sop sop) const;
    void TakeMessage(const PdMessage& message, PinTime end);
    void Raise(uint8_t events, PinTime at);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    CcLine& line_;
    std::function<PinTime()> now_;
    std::function<bool()> firmwareRuns_;
    std::array<uint8_t, kCount> regs_{};
    uint8_t events_ = 0;
    uint8_t latched_ = 0;
    bool sending_ = false;
    bool awaitingCrc_ = false;
    uint64_t sent_ = 0;  // transmissions started, to match their time-outs
    PinTime goodCrcFrom_ = 0;
    PinTime goodCrcUntil_ = 0;
    uint64_t services_ = 0;
    bool warnedFirmware_ = false;
    ProblemLog problems_{"bmc: "};
};

}  // namespace bench
