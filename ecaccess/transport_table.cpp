/*
 * Scans the active profile's table in order and returns the first matching builder.
 */
#include "ecaccess/transport_table.h"

TransportBuilder FindTransportBuilder(int32_t connType) {
    for (const TransportEntry& entry : ActiveAccessProfile().transports) {
        if (entry.connType == connType) return entry.build;
    }
    return nullptr;
}
