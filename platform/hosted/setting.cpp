// Settings of the hosted machines (Linux and Windows): the process's environment.
#include <cstdlib>

#include "platform/platform.h"

namespace plat {

SettingState ReadSetting(const char* name, char* value, size_t cap) {
    const char* text = std::getenv(name);
    if (!text) return SettingState::Unset;
    if (TextLength(text) >= cap) return SettingState::TooLong;
    CopyText(value, cap, text);
    return SettingState::Set;
}

}  // namespace plat
