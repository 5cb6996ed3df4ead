#include "platform/virtual_clock.h"

namespace plat {

uint32_t VirtualClock::Seconds(void* ctx) {
    auto* self = static_cast<VirtualClock*>(ctx);
    return static_cast<uint32_t>(self->startSeconds_ + self->nowUs_ / 1000000);
}

uint32_t VirtualClock::TickMs(void* ctx) {
    return static_cast<uint32_t>(static_cast<VirtualClock*>(ctx)->nowUs_ / 1000);
}

void VirtualClock::SleepMs(void* ctx, uint32_t ms) {
    static_cast<VirtualClock*>(ctx)->AdvanceMs(ms);
}

void VirtualClock::StallUs(void* ctx, uint32_t us) {
    static_cast<VirtualClock*>(ctx)->AdvanceUs(us);
}

}  // namespace plat
