// Interrupts on Linux: honoured by ending the process with status 1.
#include <unistd.h>

#include "platform/machine.h"

namespace plat::machine {
namespace {

void Honour(void*) {
    FlushOutput();
    constexpr char kLine[] = "\nInterrupted.\n";
    (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
    _exit(1);
}

}  // namespace

const InterruptOps kInterrupts{nullptr, Honour};

}  // namespace plat::machine
