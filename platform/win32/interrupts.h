// Start of the Windows machine's interrupt handling.
#pragma once

namespace plat::machine {

// Installs the console control handler (Ctrl-C, Ctrl-Break, the console closed) that raises an
// interrupt; the calling thread is the program's own.
void StartInterrupts();

}  // namespace plat::machine
