// Replacing a file on Windows, where rename() refuses a target that exists.
#include <windows.h>

#include "platform/platform.h"

namespace plat {

bool FileReplace(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace plat
