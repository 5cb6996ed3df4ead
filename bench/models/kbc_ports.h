// The keyboard controller's and the ACPI EC's host ports of a first-vendor EC: 0x60 data and 0x64
// command/status, 0x62 data and 0x66 command/status. A byte written to either port of a pair
// fills that pair's input buffer until the EC's normal firmware takes it (ec_firmware.h: about
// a millisecond while it runs; never while the 8051 is held, another program runs or the firmware
// is dead). Reading a command port gives the status: bit 1 set while the input buffer is full,
// bit 3 set when the last byte written went to the command port. The firmware sends nothing back
// here: the output buffer stays empty (bit 0 clear) and the data ports read 0x00.
//
// A board holds these ports for one EC; the second vendor's EC (second_vendor_ec.h) claims the
// same ones, so a board cannot carry both.
//
// Problems(): a byte written while the pair's input buffer is still full (the byte not yet taken
// is lost).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/port_bus.h"
#include "bench/models/problem_log.h"
#include "platform/virtual_clock.h"

namespace bench {

class McuCore;
class NormalFirmware;

class KbcPorts : public PortDevice {
  public:
    static constexpr uint16_t kKbcDataPort = 0x60;
    static constexpr uint16_t kAcpiDataPort = 0x62;
    static constexpr uint16_t kKbcCommandPort = 0x64;
    static constexpr uint16_t kAcpiCommandPort = 0x66;
    static constexpr std::array<uint16_t, 4> kPorts{kKbcDataPort, kAcpiDataPort, kKbcCommandPort,
                                                    kAcpiCommandPort};
    static constexpr uint8_t kStatusIbf = 0x02;
    static constexpr uint8_t kStatusCommand = 0x08;

    // The ports of `firmware`, which runs on `core`; the firmware empties their input buffers from
    // now on.
    KbcPorts(plat::VirtualClock& clock, McuCore& core, NormalFirmware& firmware);

    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;
    std::vector<std::string> Problems() const override { return problems_.Lines(); }

    // Hands the firmware every byte it has taken by `nowUs`.
    void SettleChannels(uint64_t nowUs);
    // Whether the input buffer of the pair `port` belongs to is full now.
    bool InputFull(uint16_t port);

  private:
    struct Channel {
        uint16_t dataPort;
        uint16_t commandPort;
        bool full = false;
        bool command = false;  // the byte in the buffer (or the last one) came to the command port
        uint8_t value = 0;
        uint64_t writtenUs = 0;
    };

    Channel* ChannelOf(uint16_t port);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    McuCore& core_;
    NormalFirmware& firmware_;
    std::array<Channel, 2> channels_{Channel{kKbcDataPort, kKbcCommandPort},
                                     Channel{kAcpiDataPort, kAcpiCommandPort}};
    ProblemLog problems_{"KBC/ACPI ports: "};
};

}  // namespace bench
