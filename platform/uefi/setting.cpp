// Settings on UEFI: the shell's variables (`set NAME VALUE` at its prompt), read through the
// shell protocol's GetEnv. The value is UCS-2; characters outside ASCII become '?'.
#include "platform/platform.h"
#include "platform/uefi/shell.h"

namespace plat {

SettingState ReadSetting(const char* name, char* value, size_t cap) {
    efi::Shell* shell = uefi::FindShell();
    if (!shell || cap == 0) return SettingState::Unset;
    char16_t wide[64];
    const size_t nameLength = TextLength(name);
    if (nameLength >= sizeof wide / sizeof wide[0]) return SettingState::Unset;
    for (size_t i = 0; i <= nameLength; ++i)
        wide[i] = static_cast<unsigned char>(name[i]);
    const char16_t* text = shell->GetEnv(wide);
    if (!text) return SettingState::Unset;
    size_t n = 0;
    for (; text[n]; ++n) {
        if (n + 1 >= cap) return SettingState::TooLong;
        value[n] = text[n] < 0x80 ? static_cast<char>(text[n]) : '?';
    }
    value[n] = '\0';
    return SettingState::Set;
}

}  // namespace plat
