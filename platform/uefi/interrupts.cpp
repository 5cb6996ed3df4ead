// Interrupts under the UEFI shell: nothing raises one, so there is nothing to honour.
#include "platform/machine.h"

namespace plat::machine {
namespace {

void Honour(void*) {}

}  // namespace

const InterruptOps kInterrupts{nullptr, Honour};

}  // namespace plat::machine
