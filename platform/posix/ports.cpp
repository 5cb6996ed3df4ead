// Host I/O ports on Linux: the whole port space through iopl(3) (ioperm covers only the first
// 0x400 ports, and index windows sit high, e.g. 0xFF2C).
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

int Open(void*) {
    static int state = -1;  // the right, once gained, stays for the process
    if (state == 0) return 0;
    if (iopl(3) == 0) return state = 0;
    int err = errno;
    if (err == EPERM) {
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
