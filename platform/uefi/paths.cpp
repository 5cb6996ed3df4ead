// Paths of the UEFI machine: '/' starts an option, never a path.
#include "platform/platform.h"

namespace plat {

bool SlashStartsPaths() {
    return false;
}

}  // namespace plat
