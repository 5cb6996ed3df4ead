// Host I/O ports on Linux: ioperm for just the ports a tool needs (every port since Linux
// 2.6.8), never the whole space.
#include <sys/io.h>

#include <cerrno>
#include <cstring>

#include "platform/machine.h"

namespace plat::machine {
namespace {

uint8_t In8(void*, uint16_t port) {
    return inb(port);
}
uint16_t In16(void*, uint16_t port) {
    return inw(port);
}
uint32_t In32(void*, uint16_t port) {
    return inl(port);
}
void Out8(void*, uint16_t port, uint8_t v) {
    outb(v, port);
}
void Out16(void*, uint16_t port, uint16_t v) {
    outw(v, port);
}
void Out32(void*, uint16_t port, uint32_t v) {
    outl(v, port);
}

int Open(void*, uint16_t first, uint16_t count) {
    if (count == 0 || first + count > 0x10000) return EINVAL;
    if (ioperm(first, count, 1) == 0) return 0;
    int err = errno;
    if (err == ENOSYS) {
        Printf("Port I/O not available: this kernel was built without port I/O support.\n");
    } else if (err == EPERM) {
        Printf(
            "Port I/O refused: run as root (CAP_SYS_RAWIO); with Secure Boot the kernel's "
            "lockdown refuses it to everyone.\n");
    } else {
        Printf("Port I/O not available: %s.\n", std::strerror(err));
    }
    return err;
}

}  // namespace

const PortOps kPorts{nullptr, In8, In16, In32, Out8, Out16, Out32, Open};

}  // namespace plat::machine
