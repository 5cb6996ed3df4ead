// Host I/O ports of the UEFI machine: the processor's in/out instructions, usable at once.
#include "platform/machine.h"

namespace plat::machine {
namespace {

uint8_t In8(void*, uint16_t port) {
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

uint16_t In16(void*, uint16_t port) {
    uint16_t v;
    asm volatile("inw %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

uint32_t In32(void*, uint16_t port) {
    uint32_t v;
    asm volatile("inl %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void Out8(void*, uint16_t port, uint8_t v) {
    asm volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}
void Out16(void*, uint16_t port, uint16_t v) {
    asm volatile("outw %0, %1" : : "a"(v), "Nd"(port));
}
void Out32(void*, uint16_t port, uint32_t v) {
    asm volatile("outl %0, %1" : : "a"(v), "Nd"(port));
}

int Open(void*, uint16_t, uint16_t) {
    return 0;
}

}  // namespace

const PortOps kPorts{nullptr, In8, In16, In32, Out8, Out16, Out32, Open};

}  // namespace plat::machine
