// Delay inside a transaction: writes of 0x00 to a scratch register keep the bus busy, so the
// pause happens on the wire, in order with the commands around it, not in a host sleep.
#include "debugif/vux.h"

uint32_t DelayWriteCount(uint32_t clockKHz, uint32_t us, uint32_t clocksPerWrite) {
    uint32_t divisor = clocksPerWrite * 1000;
    if (clockKHz == 0) return 1;
    if (us < 0xFFFFFFFFu / clockKHz) return clockKHz * us / divisor + 1;
    return clockKHz * (us / divisor);
}

void CVux::QueueDelayWrites(uint32_t count) {
    const uint8_t command[] = {kVuxWrite, 0x00, static_cast<uint8_t>(delayReg_ >> 8),
                               static_cast<uint8_t>(delayReg_), 0x00};
    for (uint32_t i = 0; i < count; ++i)
        Queue(command, sizeof command, 0, 0);
}
