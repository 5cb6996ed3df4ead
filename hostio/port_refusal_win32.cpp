// On Windows the machine's port service refuses without a word; the user needs the rights the
// port driver asks for.
#include "hostio/platform_port_kit.h"

extern const char kPlatformPortRefusal[] = "Failed to open I/O driver (%d), try Administrator.\n";
