#include "hostio/platform_port_kit.h"

#include "ecaccess/index_window.h"
#include "platform/platform.h"

namespace {

// The platform has one set of ports, so the stand-in has one handle.
constexpr KitHandle kHandle = 1;

IndexWindow window{};

KitHandle Open(void*, int*) {
    return kHandle;
}

void Close(void*, KitHandle) {
    window = {};
}

int Grant(void*, KitHandle, uint16_t first, uint16_t count, int* error) {
    int code = plat::OpenPortAccess(first, count);
    if (code == 0) return 1;
    *error = code;
    return 0;
}

int SetIndexBase(void*, KitHandle, uint16_t base) {
    window = MakeIndexWindow(base);
    return 1;
}

int IndexReadBank(void*, KitHandle, uint32_t addr, uint8_t* buf, int32_t len) {
    WindowRead(window, addr, buf, len);
    return 1;
}

int IndexWrite(void*, KitHandle, uint32_t addr, uint8_t value) {
    WindowWrite(window, addr, &value, 1);
    return 1;
}

uint32_t ReadPort(void*, KitHandle, uint16_t port, int width) {
    if (width == 2) return plat::In16(port);
    if (width == 4) return plat::In32(port);
    return plat::In8(port);
}

void WritePort(void*, KitHandle, uint16_t port, uint32_t value, int width) {
    if (width == 2) {
        plat::Out16(port, static_cast<uint16_t>(value));
        return;
    }
    if (width == 4) {
        plat::Out32(port, value);
        return;
    }
    plat::Out8(port, static_cast<uint8_t>(value));
}

constexpr PortKit kPlatformKit{
    nullptr,       Open,       Close,    Grant,     SetIndexBase,
    IndexReadBank, IndexWrite, ReadPort, WritePort, kPlatformPortRefusal};

}  // namespace

const PortKit& PlatformPortKit() {
    return kPlatformKit;
}
