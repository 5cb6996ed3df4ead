#include "hostio/port_request.h"

namespace myio {
namespace {

constexpr uint32_t kPortSpace = 0x10000;

bool IsWidth(uint32_t width) {
    return width == 1 || width == 2 || width == 4;
}

// The bytes [port, port + width) and the configuration ports share one.
bool TouchesPciConfig(uint32_t port, uint32_t width) {
    return port <= kPciConfigLast && port + width > kPciConfigFirst;
}

// The input record, read byte by byte: a caller's buffer need not be aligned.
PortRequest ReadRecord(const void* input) {
    PortRequest request{};
    const auto* from = static_cast<const uint8_t*>(input);
    auto* to = reinterpret_cast<uint8_t*>(&request);
    for (uint32_t i = 0; i < kPortRequestSize; ++i)
        to[i] = from[i];
    return request;
}

}  // namespace

PortVerdict CheckPortRequest(const PortRequest& request) {
    if (!IsWidth(request.width)) return PortVerdict::BadWidth;
    if (request.port >= kPortSpace || request.port + request.width > kPortSpace)
        return PortVerdict::OutOfRange;
    if (TouchesPciConfig(request.port, request.width)) return PortVerdict::Refused;
    return PortVerdict::Done;
}

PortVerdict ServePortRead(const PortLines& lines, const void* input, uint32_t inputSize,
                          uint32_t outputSize, uint32_t* answer) {
    if (!input || inputSize != kPortRequestSize || outputSize != kPortAnswerSize)
        return PortVerdict::BadBuffer;
    PortRequest request = ReadRecord(input);
    PortVerdict verdict = CheckPortRequest(request);
    if (verdict != PortVerdict::Done) return verdict;
    *answer = lines.in(lines.ctx, static_cast<uint16_t>(request.port), request.width);
    return PortVerdict::Done;
}

PortVerdict ServePortWrite(const PortLines& lines, const void* input, uint32_t inputSize,
                           uint32_t outputSize) {
    if (!input || inputSize != kPortRequestSize || outputSize != 0) return PortVerdict::BadBuffer;
    PortRequest request = ReadRecord(input);
    PortVerdict verdict = CheckPortRequest(request);
    if (verdict != PortVerdict::Done) return verdict;
    lines.out(lines.ctx, static_cast<uint16_t>(request.port), request.width, request.value);
    return PortVerdict::Done;
}

}  // namespace myio
