// The kernel's own EC driver. On Linux the ACPI EC driver talks to the EC on the same command and
// data ports as gorvi, whenever the system asks it to (a battery or thermal query, an event);
// one of its transactions in the middle of eflash mode takes a byte meant for gorvi or sends one
// the EC takes for a frame, and the exchange is corrupted.
#pragma once

#include "eflash2/port_set.h"

namespace gorvi {

// True when no kernel driver holds the pair's ports, or `goAhead` (/kernel_ec) says to go on
// regardless (with a line saying so). Otherwise false, with the lines that say why and how to go
// ahead deliberately.
bool CheckKernelDriver(const PortSet& ports, bool goAhead);

}  // namespace gorvi
