// Windows lists no kernel drivers on host ports for a program to ask about.
#include "platform/machine.h"

namespace plat::machine {

const KernelPortsOps kKernelPorts{nullptr, nullptr};

}  // namespace plat::machine
