// Under UEFI no operating system runs beside the tool: no driver of a kernel holds a port.
#include "platform/machine.h"

namespace plat::machine {

const KernelPortsOps kKernelPorts{nullptr, nullptr};

}  // namespace plat::machine
