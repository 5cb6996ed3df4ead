// One whole append on UEFI: the shell runs one program at a time, so a write after a seek to the
// end (the file service's append) is the whole append. A folder or a read-only file is refused;
// the file systems have no links or FIFOs.
#include "platform/platform.h"

namespace plat {

bool AppendWhole(const char* path, const void* data, size_t len) {
    const TargetKind kind = GetTargetKind(path);
    if (kind != TargetKind::Absent && kind != TargetKind::Writable) return false;
    File* file = FileOpen(path, FileMode::Append);
    if (!file) return false;
    bool ok = FileWrite(file, data, len) == len;
    ok = FileClose(file) && ok;
    return ok;
}

}  // namespace plat
