#include "ecaccess/transport_table.h"

#include "ecaccess/fake_chip.h"
#include "ecaccess/index_io.h"

namespace {

struct TransportEntry {
    int32_t connType;
    TransportBuilder build;
};

// The console is built with every type and the flash tool with index I/O, the EC-SMBus tunnel
// and the fake chip; types whose transport is not written yet are absent.
constexpr TransportEntry kTransports[] = {
    {_CONN_IDX, BuildIndexIo},
    {_CONN_FAKE, BuildFakeChip},
};

}  // namespace

TransportBuilder FindTransportBuilder(int32_t connType) {
    for (const TransportEntry& entry : kTransports) {
        if (entry.connType == connType) return entry.build;
    }
    return nullptr;
}
