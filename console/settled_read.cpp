#include "console/settled_read.h"

#include <algorithm>
#include <vector>

int ReadSettledBytes(EcConnection* conn, uint32_t addr, uint8_t* buf, int32_t len) {
    if (len <= 0) return ReadRegs(conn, addr, buf, len);
    const auto count = static_cast<size_t>(len);
    std::vector<uint8_t> again(count);
    if (!ReadRegs(conn, addr, buf, len) || !ReadRegs(conn, addr, again.data(), len)) return 0;
    if (std::equal(buf, buf + count, again.begin())) return 1;
    std::vector<uint8_t> third(count);
    if (!ReadRegs(conn, addr, third.data(), len)) return 0;
    for (size_t i = 0; i < count; ++i) {
        if (buf[i] != again[i]) buf[i] = third[i];
    }
    return 1;
}
