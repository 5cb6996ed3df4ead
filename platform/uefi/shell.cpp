#include "platform/uefi/shell.h"

namespace uefi {

efi::Shell* FindShell() {
    static efi::Shell* shell = nullptr;
    static bool looked = false;
    if (looked) return shell;
    looked = true;
    void* found = nullptr;
    if (efi::Failed(efi::Boot()->LocateProtocol(&efi::kShellGuid, nullptr, &found))) return nullptr;
    auto* candidate = static_cast<efi::Shell*>(found);
    // Version 1 shells have a different table; their file calls would land elsewhere.
    if (candidate && candidate->MajorVersion >= 2) shell = candidate;
    return shell;
}

}  // namespace uefi
