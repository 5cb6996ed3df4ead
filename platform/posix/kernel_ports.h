// The kernel's port table of Linux, /proc/ioports, read for the ports a tool is about to use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::machine {

// The holder, in the text of a /proc/ioports table, of one of the ports [first, first + count):
// the innermost listed range that covers one of them. A bus's address window ("PCI Bus ...")
// holds nothing itself. Lines as the kernel writes them: two spaces of indent a level, then
// "0062-0062 : EC data".
bool FindPortHolder(const char* table, uint16_t first, uint16_t count, char* owner, size_t cap);

}  // namespace plat::machine
