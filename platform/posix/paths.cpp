// Paths of the Linux machine: absolute paths begin with '/'.
#include "platform/platform.h"

namespace plat {

bool SlashStartsPaths() {
    return true;
}

}  // namespace plat
