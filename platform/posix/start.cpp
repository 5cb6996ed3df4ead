// Start and end of a Linux process.
#include "platform/machine.h"
#include "platform/posix/interrupts.h"

namespace plat::machine {

void BeginProcess() {
    StartInterrupts();
}

int EndProcess(int status) {
    FlushOutput();
    return status;
}

}  // namespace plat::machine
