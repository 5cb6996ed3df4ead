#include "ecaccess/transport_table.h"

#include "ecaccess/access_profile.h"

namespace {

constexpr TransportTraits kNoTraits{};

}  // namespace

const TransportRow* FindTransport(std::span<const TransportRow> table, int32_t connType) {
    for (const TransportRow& row : table) {
        if (row.connType == connType) return &row;
    }
    return nullptr;
}

const TransportRow* FindTransport(int32_t connType) {
    return FindTransport(ActiveAccessProfile().transports, connType);
}

bool TransportBuiltIn(int32_t connType) {
    return FindTransportBuilder(connType) != nullptr;
}

TransportBuilder FindTransportBuilder(int32_t connType) {
    const TransportRow* row = FindTransport(connType);
    return row ? row->build : nullptr;
}

const TransportTraits& TraitsOf(std::span<const TransportRow> table, const EcConnection* conn) {
    if (!conn || !conn->bus) return kNoTraits;
    const TransportRow* row = FindTransport(table, conn->bus->connType);
    return row ? row->traits : kNoTraits;
}

const TransportTraits& TraitsOf(const EcConnection* conn) {
    return TraitsOf(ActiveAccessProfile().transports, conn);
}
