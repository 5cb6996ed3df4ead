// Replacing a file on Linux: rename() puts the new file in place in one step.
#include <cstdio>

#include "platform/platform.h"

namespace plat {

bool FileReplace(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

}  // namespace plat
