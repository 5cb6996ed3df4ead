// The SMBus side of a first-vendor EC: its four segments (buses 0..3, smbus_segment.h), the host
// controllers that drive them from the EC's register space (smbus_host_controller.h: the SMB
// design at 0xFF90 and 0xFFD0, or on 4F8x and 4F9x the FSMB design at 0x1600 and 0x1700), and,
// when the chip runs its normal firmware, the firmware that performs the requests of its SRAM
// mailboxes (smbus_mailbox_firmware.h). Other models put their slaves on a segment:
//
//   bench::EcChip& ec = *board.AddIndexedEc(0x5570);     // the board adds the SMBus side
//   bench::SmbusSegment& bus0 = bench::EcSmbusOf(ec)->Segment(0);
//   bus0.Attach(0xC0, &secondEcDevice);                  // 8-bit form
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "bench/models/ec_chip.h"
#include "bench/models/smbus_segment.h"
#include "platform/virtual_clock.h"

namespace bench {

class EcSmbus : public RegisterDevice {
  public:
    static constexpr uint8_t kBuses = 4;

    explicit EcSmbus(plat::VirtualClock& clock);

    // The family has the FSMB design (4F8x, 4F9x) rather than the SMB one.
    static bool HasFsmb(uint16_t chipId);

    // ---- RegisterDevice: the segments' holder claims no register of its own -------------------
    uint8_t ReadRegister(uint16_t) override { return 0xFF; }
    void WriteRegister(uint16_t, uint8_t) override {}

    SmbusSegment& Segment(uint8_t bus) { return *segments_.at(bus); }
    const SmbusSegment& Segment(uint8_t bus) const { return *segments_.at(bus); }
    // Every segment's counters added up.
    SmbusCounters Counters() const;
    // Every segment's transactions go to `sink` (ECBENCH_TRACE).
    void SetTrace(const SmbusTraceSink& sink);
    // The board's fault plan reaches the segments of the board's EC number `ecIndex`: bus b's
    // transactions are OpClass::Smbus operations at 4 × ecIndex + b.
    void SetFaultPlan(FaultPlan* plan, size_t ecIndex);

  private:
    std::array<std::unique_ptr<SmbusSegment>, kBuses> segments_;
};

// Gives `chip` its SMBus side (kept by the chip); the one already there if it has one. Null for
// plain memory.
EcSmbus* AddEcSmbus(EcChip& chip, plat::VirtualClock& clock);
// The chip's SMBus side, or null.
EcSmbus* EcSmbusOf(const EcChip& chip);

}  // namespace bench
