// Host I/O ports on Linux: ioperm for just the ports a tool needs (every port since Linux
// 2.6.8), never the whole space.
#include <sys/io.h>

#include <cerrno>

#include "platform/machine.h"
#include "platform/posix/port_refusal.h"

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
    int err = count == 0 || first + count > 0x10000 ? EINVAL : 0;
    if (!err && ioperm(first, count, 1) != 0) err = errno;
    if (err) ReportPortRefusal(err);
    return err;
}

}  // namespace

const PortOps kPorts{nullptr, In8, In16, In32, Out8, Out16, Out32, Open};

}  // namespace plat::machine
