// The port requests the kit's driver serves: a read or a write of 1, 2 or 4 bytes at one host
// port, one fixed-size record each way. The checks are plain code, shared by the driver, the
// kit DLL (which applies them to a simulated machine's ports in place of its driver) and the host
// tests, so that what the driver lets through can be tried against the bench's ports.
//
// Builds freestanding inside the kernel driver: nothing here but fixed-width integers.
#pragma once

#include <stdint.h>

namespace myio {

// Control codes of the driver's device, METHOD_BUFFERED. Both require read and write access to
// the device (FILE_READ_DATA | FILE_WRITE_DATA), which only administrators and SYSTEM are given:
// a handle opened by anyone else cannot issue them.
constexpr uint32_t kDeviceType = 0x9C4D;
constexpr uint32_t ControlCode(uint32_t function) {
    return (kDeviceType << 16) | (3u << 14) | (function << 2) | 0u;
}
constexpr uint32_t kIoctlReadPort = ControlCode(0x901);
constexpr uint32_t kIoctlWritePort = ControlCode(0x902);

// The request record, in both directions of a write and as the input of a read. A read answers
// with the port's value alone, a 32-bit word (the low bytes for narrower reads).
struct PortRequest {
    uint32_t port;
    uint32_t width;  // 1, 2 or 4
    uint32_t value;  // written value; ignored by a read
};
constexpr uint32_t kPortRequestSize = sizeof(PortRequest);
constexpr uint32_t kPortAnswerSize = sizeof(uint32_t);

// The PCI configuration mechanism's address and data ports: a port driver that let them through
// would hand any caller the configuration space of every device, BARs and bus mastering included.
constexpr uint16_t kPciConfigFirst = 0xCF8;
constexpr uint16_t kPciConfigLast = 0xCFF;

enum class PortVerdict : uint8_t {
    Done,        // checked and carried out
    BadBuffer,   // an input or output buffer of the wrong size
    BadWidth,    // not 1, 2 or 4 bytes
    OutOfRange,  // a port beyond 0xFFFF, or an access running past it
    Refused,     // touches the PCI configuration ports
};

// The verdict on a request whose buffers were the right size.
PortVerdict CheckPortRequest(const PortRequest& request);

// What carries out an allowed request: the processor's port instructions in the driver, a
// simulated machine's port bus elsewhere.
struct PortLines {
    void* ctx;
    uint32_t (*in)(void* ctx, uint16_t port, uint32_t width);
    void (*out)(void* ctx, uint16_t port, uint32_t width, uint32_t value);
};

// One request as the device's control code hands it over: the input buffer and its size, the
// output buffer's size; a read's value lands in `answer`. Nothing reaches `lines` unless the
// verdict is Done.
PortVerdict ServePortRead(const PortLines& lines, const void* input, uint32_t inputSize,
                          uint32_t outputSize, uint32_t* answer);
PortVerdict ServePortWrite(const PortLines& lines, const void* input, uint32_t inputSize,
                           uint32_t outputSize);

}  // namespace myio
