#include "ecaccess/index_port_kit.h"

#if ECACCESS_FOR_KAVRIN

#include "ecaccess/index_window.h"
#include "platform/platform.h"

namespace {

// The stand-in has one window, so its handle is a constant.
constexpr KitHandle kPlatformHandle = 1;

IndexWindow window{};

KitHandle PlatformOpen(int* error) {
    int code = plat::OpenPortAccess(0, 0xFFFF);
    if (code == 0) return kPlatformHandle;
    *error = code;
    return 0;
}

void PlatformClose(KitHandle) {
    window = {};
}

int PlatformSetIndexBase(KitHandle, uint16_t base) {
    window = MakeIndexWindow(base);
    return 1;
}

int PlatformReadBank(KitHandle, uint32_t addr, uint8_t* buf, int32_t len) {
    WindowRead(window, addr, buf, len);
    return 1;
}

int PlatformWrite(KitHandle, uint32_t addr, uint8_t value) {
    WindowWrite(window, addr, &value, 1);
    return 1;
}

constexpr IndexPortKit kPlatformKit{PlatformOpen, PlatformClose, PlatformSetIndexBase,
                                    PlatformReadBank, PlatformWrite};

const IndexPortKit* activeKit = &kPlatformKit;

}  // namespace

void InstallIndexPortKit(const IndexPortKit* kit) {
    // Only the pointer is kept, so an installed kit must outlive its use.
    activeKit = kit ? kit : &kPlatformKit;
}
const IndexPortKit& ActiveIndexPortKit() {
    return *activeKit;
}

#endif
