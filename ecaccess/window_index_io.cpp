// Index I/O through the window, driven by the library itself: the ports are the platform's, so
// the transfers cannot fail once the window is open.
#include "ecaccess/index_io.h"
#include "ecaccess/index_window.h"
#include "platform/platform.h"

namespace {

struct WindowIndexIo {
    EcBus bus;
    IndexWindow window;  // base non-zero while open
};

WindowIndexIo record{};

IndexWindow& Window(void* ctx) {
    return static_cast<WindowIndexIo*>(ctx)->window;
}

int CloseWindow(void* ctx) {
    Window(ctx) = {};
    return 1;
}

int ReadWindow(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    WindowRead(Window(ctx), addr, buf, len);
    return 1;
}

int WriteWindow(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    WindowWrite(Window(ctx), addr, buf, len);
    return 1;
}

}  // namespace

// A refused port access has been explained by the machine (Linux says why; UEFI never refuses).
EcBus* BuildWindowIndexIo(const ConnConfig& config) {
    uint16_t base = config.indexBase;
    if (!CheckIndexBase(base)) return nullptr;
    if (plat::OpenPortAccess(base, kIndexWindowPorts) != 0) return nullptr;
    record = {};
    record.bus = EcBus{&record, CloseWindow, ReadWindow, WriteWindow, 0};
    record.window = MakeIndexWindow(base);
    if (!ValidateIndexWindow(&record.bus)) {
        plat::Printf("Bad index I/O base for EC.\n");
        record.window = {};
        return nullptr;
    }
    record.bus.connType = _CONN_IDX;
    return &record.bus;
}

void ResetWindowIndexIo() {
    record = {};
}
