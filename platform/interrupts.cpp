// The interrupt service: holds that nest, a pending flag, and the honouring of an interrupt once
// nothing holds it. The machines raise interrupts from their signal handler (Linux) or console
// control handler (Windows, on a thread of its own), so the state is atomic: lock-free atomics
// are safe in a signal handler, and seen at once by the other thread. Only the program's thread
// changes the holds.
#include <atomic>

#include "platform/machine.h"

namespace plat {
namespace {

std::atomic<int> holds{0};
std::atomic<bool> pending{false};
// Set by the first honouring: an interrupt that arrives while one is being honoured (a second
// Ctrl-C, or the handler's thread racing the program's release) adds nothing.
std::atomic<bool> honoured{false};
std::atomic<const InterruptOps*> interrupts{&machine::kInterrupts};

void Honour() {
    if (honoured.exchange(true)) return;
    pending = false;
    const InterruptOps* ops = interrupts.load();
    ops->honour(ops->ctx);
}

}  // namespace

void InstallInterrupts(const InterruptOps* ops) {
    interrupts = ops ? ops : &machine::kInterrupts;
}
const InterruptOps* InstalledInterrupts() {
    return interrupts.load();
}

void HoldInterrupts() {
    holds = holds + 1;
}

void ReleaseInterrupts() {
    int left = holds.load();
    if (left > 0) holds = --left;
    if (left == 0 && pending) Honour();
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
    honoured = false;
}

}  // namespace plat
