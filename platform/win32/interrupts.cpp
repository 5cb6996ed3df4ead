// Interrupts on Windows: honoured by ending the process with status 1.
#include <windows.h>

#include "platform/machine.h"

namespace plat::machine {
namespace {

void Honour(void*) {
    FlushOutput();
    Printf("\nInterrupted.\n");
    FlushOutput();
    ExitProcess(1);
}

}  // namespace

const InterruptOps kInterrupts{nullptr, Honour};

}  // namespace plat::machine
