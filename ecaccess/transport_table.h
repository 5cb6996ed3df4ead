// The connection types built into the program, from its profile's transport table.
#pragma once

#include "ecaccess/access_profile.h"

// The builder of a type, or none when the type is not built in.
TransportBuilder FindTransportBuilder(int32_t connType);
