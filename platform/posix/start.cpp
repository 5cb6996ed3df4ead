// Start and end of a Linux process.
#include "platform/machine.h"

namespace plat::machine {

void BeginProcess() {}

int EndProcess(int status) {
    FlushOutput();
    return status;
}

}  // namespace plat::machine
