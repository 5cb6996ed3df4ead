// The UEFI shell's protocol, found once: files and shell variables go through it.
#pragma once

#include "platform/uefi/efi.h"

namespace uefi {

// The shell protocol of version 2 or later; null when the program runs without such a shell.
efi::Shell* FindShell();

}  // namespace uefi
