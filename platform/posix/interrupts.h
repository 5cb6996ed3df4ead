// Start of the Linux machine's interrupt handling.
#pragma once

namespace plat::machine {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP that raise an interrupt.
void StartInterrupts();

}  // namespace plat::machine
