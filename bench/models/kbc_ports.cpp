/*
 * Keeps a one-byte input buffer for each port pair, filled by host writes and emptied on the
 * virtual clock. Port accesses settle the core first, and SettleChannels hands over the bytes
 * whose time has come.
 */
#include "bench/models/kbc_ports.h"

#include <cstdarg>
#include <optional>

#include "bench/models/ec_firmware.h"
#include "bench/models/mcu_core.h"

namespace bench {

KbcPorts::KbcPorts(plat::VirtualClock& clock, McuCore& core, NormalFirmware& firmware)
    : clock_(clock), core_(core), firmware_(firmware) {
    firmware_.ConnectPorts(this);
}

KbcPorts::Channel* KbcPorts::ChannelOf(uint16_t port) {
    for (Channel& ch : channels_) {
        if (port == ch.dataPort || port == ch.commandPort) return &ch;
    }
    return nullptr;
}

uint8_t KbcPorts::In8(uint16_t port) {
    core_.Settle();
    Channel* ch = ChannelOf(port);
    if (!ch || port == ch->dataPort) return 0x00;
    // A byte written to 0x64 and still waiting reads as 0x02 | 0x08 = 0x0A; once it is taken the
    // status is 0x08, since the command flag outlives the byte.
    return static_cast<uint8_t>((ch->full ? kStatusIbf : 0) | (ch->command ? kStatusCommand : 0));
}

void KbcPorts::Out8(uint16_t port, uint8_t value) {
    core_.Settle();
    Channel* ch = ChannelOf(port);
    if (!ch) return;
    if (ch->full) {
        Problem(
            "%02X written to port %02X while the input buffer is full: %02X, not yet taken, "
            "is lost",
            value, port, ch->value);
    }
    ch->full = true;
    ch->command = port == ch->commandPort;
    ch->value = value;
    // An overwriting byte starts its own wait: the lost byte's time no longer counts.
    ch->writtenUs = clock_.NowUs();
}

void KbcPorts::SettleChannels(uint64_t nowUs) {
    for (Channel& ch : channels_) {
        if (!ch.full) continue;
        const std::optional<uint64_t> at = firmware_.TakeTime(ch.writtenUs);
        // Without a time, or with one still ahead, the byte stays and is looked at again on the
        // next settle.
        if (!at || *at > nowUs) continue;
        ch.full = false;
        // The firmware gets the time of the taking, not nowUs, so a late settle does not shift
        // what it does.
        firmware_.Take(ch.command ? ch.commandPort : ch.dataPort, ch.value, ch.command, *at);
    }
}

bool KbcPorts::InputFull(uint16_t port) {
    core_.Settle();
    Channel* ch = ChannelOf(port);
    return ch && ch->full;
}

void KbcPorts::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
