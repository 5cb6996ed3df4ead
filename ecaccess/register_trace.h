// The flash tool's register trace (/showecrw): every block read after it succeeded and every
// block write before it is made, one line each. Process-wide switch, off at start.
#pragma once

#include <cstdint>

#if ECACCESS_FOR_ZELFLASH
void SetRegisterTrace(bool on);
bool RegisterTraceOn();
void TraceRead(uint32_t addr, const uint8_t* buf, int32_t len);
void TraceWrite(uint32_t addr, const uint8_t* buf, int32_t len);
#endif
