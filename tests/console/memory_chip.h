// An EC connection over plain memory for the console's tests: any connection type (the debug
// interface's addresses above 0xFFFF included), the chip's ID where its family keeps it, reads
// and writes that fail over a chosen range, a hook that can disturb a read, and a count of every
// block.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ecaccess/ec_connection.h"

namespace console_test {

class MemoryChip {
  public:
    // Up to the debug interface's internal RAM at 0x20000 and the 6E0x XRAM behind it.
    static constexpr uint32_t kSize = 0x30000;

    MemoryChip(uint16_t chipId, uint8_t chipRev, int32_t connType = _CONN_IDX);
    MemoryChip(const MemoryChip&) = delete;
    MemoryChip& operator=(const MemoryChip&) = delete;

    EcConnection* Conn() { return &conn_; }
    uint8_t& At(uint32_t addr) { return mem_.at(addr); }

    // Every block read or write that touches [first, last] fails.
    void FailAccesses(uint32_t first, uint32_t last) {
        failFirst_ = first;
        failLast_ = last;
        failing_ = true;
    }
    // Called with each block read once it is filled (call numbers from 1), to disturb it.
    std::function<void(int call, uint32_t addr, uint8_t* buf, int32_t len)> disturb;

    int ReadCalls() const { return readCalls_; }
    int WriteCalls() const { return writeCalls_; }

  private:
    static int Read(void* ctx, uint32_t addr, uint8_t* buf, int32_t len);
    static int Write(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len);
    bool Fails(uint32_t addr, int32_t len) const;

    std::vector<uint8_t> mem_;
    EcBus bus_{};
    EcConnection conn_{};
    bool failing_ = false;
    uint32_t failFirst_ = 0;
    uint32_t failLast_ = 0;
    int readCalls_ = 0;
    int writeCalls_ = 0;
};

}  // namespace console_test
