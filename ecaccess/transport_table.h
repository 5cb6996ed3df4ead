// The connection types built into this program and the function that builds each transport.
#pragma once

#include "ecaccess/ec_connection.h"

using TransportBuilder = EcBus* (*)(const ConnConfig& config);

// The builder of a type, or none when the type is not built in.
TransportBuilder FindTransportBuilder(int32_t connType);
