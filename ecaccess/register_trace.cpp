/*
 * Prints register traffic as one line per block, with the address, an arrow for the direction and
 * the leading bytes. Output needs both the process-wide switch and the active profile's consent,
 * checked at each call.
 */
#include "ecaccess/register_trace.h"

#include "ecaccess/access_profile.h"
#include "platform/platform.h"

namespace {

// Bytes shown of a block; longer blocks end with their length.
constexpr int32_t kTraceBytes = 8;

bool traceOn = false;

bool Tracing() {
    return traceOn && ActiveAccessProfile().registerTrace;
}

void TraceBlock(const char* arrow, uint32_t addr, const uint8_t* buf, int32_t len) {
    plat::Printf("%04X %s ", addr, arrow);
    for (int32_t i = 0; i < len && i < kTraceBytes; ++i)
        plat::Printf("%02X ", buf[i]);
    // Eight bytes are shown in full; nine show the first eight, then "... 9 bytes".
    if (len <= kTraceBytes) {
        plat::Printf("\n");
        return;
    }
    plat::Printf("... %d bytes\n", len);
}

}  // namespace

void SetRegisterTrace(bool on) {
    traceOn = on;
}
bool RegisterTraceOn() {
    return traceOn;
}

void TraceRead(uint32_t addr, const uint8_t* buf, int32_t len) {
    if (Tracing()) TraceBlock("-->", addr, buf, len);
}

void TraceWrite(uint32_t addr, const uint8_t* buf, int32_t len) {
    if (Tracing()) TraceBlock("<--", addr, buf, len);
}
