// The interrupt service: holds that nest, a pending flag, and the honouring of an interrupt once
// nothing holds it. The machines raise interrupts from their signal or console handlers.
#include "platform/machine.h"

namespace plat {
namespace {

volatile int holds = 0;
volatile bool pending = false;
const InterruptOps* interrupts = &machine::kInterrupts;

void Honour() {
    pending = false;
    interrupts->honour(interrupts->ctx);
}

}  // namespace

void InstallInterrupts(const InterruptOps* ops) {
    interrupts = ops ? ops : &machine::kInterrupts;
}

void HoldInterrupts() {
    holds = holds + 1;
}

void ReleaseInterrupts() {
    if (holds > 0) holds = holds - 1;
    if (holds == 0 && pending) Honour();
}

bool InterruptPending() {
    return pending;
}

void RaiseInterrupt() {
    pending = true;
    if (holds == 0) Honour();
}

void ResetInterrupts() {
    holds = 0;
    pending = false;
}

}  // namespace plat
