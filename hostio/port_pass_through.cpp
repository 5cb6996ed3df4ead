#include "hostio/port_pass_through.h"

#include <algorithm>
#include <bitset>

#include "ecaccess/transport_table.h"
#include "hostio/kit_index_io.h"
#include "hostio/port_kit.h"

namespace {

constexpr uint32_t kPortSpace = 0x10000;

struct PassThrough {
    KitHandle own;        // opened on first use outside index I/O
    KitHandle grantedOn;  // the handle `granted` speaks of
    std::bitset<kPortSpace> granted;
};

PassThrough state{};

bool IsWidth(int width) {
    return width == 1 || width == 2 || width == 4;
}

KitHandle Handle(const EcConnection* conn) {
    if (TraitsOf(conn).indexWindow) {
        if (KitHandle handle = KitIndexIoHandle()) return handle;
    }
    if (state.own) return state.own;
    const PortKit& kit = ActivePortKit();
    int error = 0;
    state.own = kit.open(kit.ctx, &error);
    if (!state.own) ReportKitRefusal(kit, error);
    return state.own;
}

bool Granted(uint16_t port, uint16_t count) {
    for (uint32_t p = port; p < uint32_t{port} + count; ++p) {
        if (!state.granted[p]) return false;
    }
    return true;
}

// The ports [port, port + width) for `handle`, cut at the end of the port space.
bool Reach(KitHandle handle, uint16_t port, int width) {
    if (state.grantedOn != handle) {
        state.granted.reset();
        state.grantedOn = handle;
    }
    auto count = static_cast<uint16_t>(std::min<uint32_t>(width, kPortSpace - port));
    if (Granted(port, count)) return true;
    const PortKit& kit = ActivePortKit();
    int error = 0;
    if (!kit.grant(kit.ctx, handle, port, count, &error)) {
        ReportKitRefusal(kit, error);
        return false;
    }
    for (uint32_t p = port; p < uint32_t{port} + count; ++p)
        state.granted.set(p);
    return true;
}

// The handle that may touch the ports, or 0 after the refusal's line.
KitHandle Ready(const EcConnection* conn, uint16_t port, int width) {
    KitHandle handle = Handle(conn);
    if (!handle || !Reach(handle, port, width)) return 0;
    return handle;
}

}  // namespace

uint32_t ReadPort(EcConnection* conn, uint16_t port, int width) {
    if (!IsWidth(width)) return 0;
    KitHandle handle = Ready(conn, port, width);
    if (!handle) return 0;
    const PortKit& kit = ActivePortKit();
    return kit.readPort(kit.ctx, handle, port, width);
}

int WritePort(EcConnection* conn, uint16_t port, uint32_t value, int width) {
    if (!IsWidth(width)) return 0;
    KitHandle handle = Ready(conn, port, width);
    if (!handle) return 0;
    const PortKit& kit = ActivePortKit();
    kit.writePort(kit.ctx, handle, port, value, width);
    return 1;
}

// A handle of the last run is forgotten, as the end of a process would.
void ResetPortPassThrough() {
    state = {};
}
