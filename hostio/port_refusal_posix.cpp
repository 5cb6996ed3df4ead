// On Linux the machine's port service says why it refused (no root or CAP_SYS_RAWIO, lockdown,
// a kernel without port I/O), so the stand-in adds nothing to that line.
#include "hostio/platform_port_kit.h"

extern const char kPlatformPortRefusal[] = "";
