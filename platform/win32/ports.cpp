// Host I/O ports on Windows. A user program cannot reach the ports itself: kavrin reaches them
// through its port-I/O kit and the kit's kernel driver (hostio/), never through this service. So
// the machine's own port service refuses with ERROR_NOT_SUPPORTED, reads see a floating bus (all
// ones) and writes go nowhere.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/machine.h"

namespace plat::machine {
namespace {

uint8_t In8(void*, uint16_t) {
    return 0xFF;
}
uint16_t In16(void*, uint16_t) {
    return 0xFFFF;
}
uint32_t In32(void*, uint16_t) {
    return 0xFFFFFFFFu;
}
void Out8(void*, uint16_t, uint8_t) {}
void Out16(void*, uint16_t, uint16_t) {}
void Out32(void*, uint16_t, uint32_t) {}

// The caller reports the failure with the code; nothing is printed here.
int Open(void*, uint16_t, uint16_t) {
    return ERROR_NOT_SUPPORTED;
}

}  // namespace

const PortOps kPorts{nullptr, In8, In16, In32, Out8, Out16, Out32, Open};

}  // namespace plat::machine
