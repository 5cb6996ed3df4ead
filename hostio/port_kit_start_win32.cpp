// On Windows the program's own kit: written out, loaded and bound now, unloaded and its folder
// removed when the process ends normally; the kit then serves index I/O and the port commands.
#include <cstdlib>

#include "hostio/myio_loader.h"
#include "hostio/myio_port_kit.h"
#include "hostio/port_kit_start.h"

bool StartPortKit() {
    if (!LoadMyio()) return false;
    std::atexit(UnloadMyio);
    InstallPortKit(&MyioPortKit());
    return true;
}
