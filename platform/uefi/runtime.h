// The few C and C++ runtime pieces the UEFI programs need beyond the platform services.
#pragma once

namespace uefi {

// Prints "<what>" and ends the program with EFI_ABORTED.
[[noreturn]] void Fatal(const char* what);

}  // namespace uefi
