// The port kit kavrin uses on Windows: the loaded kit's bound entry points behind the kit's
// operations, with a refusal line that names the cause Windows gave.
#pragma once

#include "hostio/port_kit.h"

const PortKit& MyioPortKit();

// The line for a kit that could not be opened with `error`, a format given the code.
const char* MyioRefusal(int error);
