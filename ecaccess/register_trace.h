// The register trace (the flash tool's /showecrw): every block read after it succeeded and every
// block write before it is made, one line each. Process-wide switch, off at start; it shows
// nothing under a profile without the trace.
#pragma once

#include <cstdint>

void SetRegisterTrace(bool on);
bool RegisterTraceOn();
void TraceRead(uint32_t addr, const uint8_t* buf, int32_t len);
void TraceWrite(uint32_t addr, const uint8_t* buf, int32_t len);
