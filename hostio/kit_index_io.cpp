#include "hostio/kit_index_io.h"

#include "ecaccess/index_io.h"
#include "ecaccess/index_window.h"
#include "platform/platform.h"

namespace {

struct KitIndexIo {
    EcBus bus;
    const PortKit* kit;
    KitHandle handle;  // non-zero while open
    bool validated;    // the window answered: the connection is open on `handle`
};

KitIndexIo record{};

KitIndexIo& Record(void* ctx) {
    return *static_cast<KitIndexIo*>(ctx);
}

void CloseKit(KitIndexIo& io) {
    if (io.handle) io.kit->close(io.kit->ctx, io.handle);
    io.handle = 0;
    io.validated = false;
}

int CloseIndexIo(void* ctx) {
    CloseKit(Record(ctx));
    return 1;
}

int ReadIndexIo(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    const KitIndexIo& io = Record(ctx);
    return io.kit->indexReadBank(io.kit->ctx, io.handle, addr, buf, len);
}

// Byte by byte: the kit takes one byte a call and may refuse any of them.
int WriteIndexIo(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    const KitIndexIo& io = Record(ctx);
    for (int32_t i = 0; i < len; ++i) {
        uint32_t at = addr + static_cast<uint32_t>(i);
        if (!io.kit->indexWrite(io.kit->ctx, io.handle, at, buf[i])) return 0;
    }
    return 1;
}

// The kit for the window's ports only, with the base set; false after the failing step's line.
bool OpenKit(KitIndexIo& io, uint16_t base) {
    const PortKit& kit = *io.kit;
    int error = 0;
    io.handle = kit.open(kit.ctx, &error);
    if (!io.handle) {
        ReportKitRefusal(kit, error);
        return false;
    }
    if (!kit.grant(kit.ctx, io.handle, base, kIndexWindowPorts, &error)) {
        ReportKitRefusal(kit, error);
        return false;
    }
    if (!kit.setIndexBase(kit.ctx, io.handle, base)) {
        plat::Printf("EcSetIndexBase() failed.\n");
        return false;
    }
    return true;
}

}  // namespace

EcBus* BuildKitIndexIo(const ConnConfig& config) {
    uint16_t base = config.indexBase;
    if (!CheckIndexBase(base)) return nullptr;
    record = {};
    record.bus = EcBus{&record, CloseIndexIo, ReadIndexIo, WriteIndexIo, 0};
    record.kit = &ActivePortKit();
    if (!OpenKit(record, base)) {
        CloseKit(record);
        return nullptr;
    }
    if (!ValidateIndexWindow(&record.bus)) {
        plat::Printf("Bad index I/O base for EC.\n");
        CloseKit(record);
        return nullptr;
    }
    record.bus.connType = _CONN_IDX;
    record.validated = true;
    return &record.bus;
}

KitHandle KitIndexIoHandle() {
    return record.validated ? record.handle : 0;
}

void ResetKitIndexIo() {
    record = {};
}
