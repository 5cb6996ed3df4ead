// The stand-in kit: the platform's own port service behind the kit's operations. It drives the
// index window itself over plain port instructions, and its handle reaches only the ports it
// was granted (on Linux, ioperm for just those).
#pragma once

#include "hostio/port_kit.h"

const PortKit& PlatformPortKit();

// What the stand-in prints when the platform refuses ports: the machine's own choice, since
// Linux explains a refusal itself and Windows leaves that to the caller.
extern const char kPlatformPortRefusal[];
