// A flash engine over memory for the job's own tests: erase to 0xFF, programming only clears
// bits, and a log of every sector erase and write the job asked for. It stands for no real
// engine; the engines are tested against the bench's flash models.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "flashtool/flash_engine.h"

namespace test {

struct EraseCall {
    uint32_t first;
    uint32_t count;
    bool operator==(const EraseCall&) const = default;
};

struct WriteCall {
    uint32_t addr;
    uint32_t len;
    bool operator==(const WriteCall&) const = default;
};

class MemoryFlash {
  public:
    MemoryFlash(uint32_t size, uint32_t sectorSize) : bytes(size, 0xFF), sector(sectorSize) {
        engine = {};
        engine.destroy = [](FlashEngine* e) { e->conn = nullptr; };
        engine.chipErase = [](FlashEngine* e) { return Of(e).ChipErase(); };
        engine.sectorErase = [](FlashEngine* e, uint32_t first, uint32_t count) {
            return Of(e).SectorErase(first, count);
        };
        engine.read = [](FlashEngine* e, uint32_t addr, uint8_t* buf, uint32_t len) {
            return Of(e).Read(addr, buf, len);
        };
        engine.write = [](FlashEngine* e, uint32_t addr, const uint8_t* buf, uint32_t len) {
            return Of(e).Write(addr, buf, len);
        };
        engine.flashSize = [](FlashEngine* e) { return static_cast<uint32_t>(Of(e).bytes.size()); };
        engine.sectorSize = [](FlashEngine* e) { return Of(e).sector; };
        engine.state = this;
    }

    FlashEngine engine;
    std::vector<uint8_t> bytes;
    uint32_t sector;
    std::vector<EraseCall> erases;
    std::vector<WriteCall> writes;
    int chipErases = 0;
    bool notErasedWrite = false;  // a write reached a byte that was not erased
    int failWriteAt = -1;         // the write call (from 0) that fails
    int failReadAt = -1;          // the read call (from 0) that fails
    int64_t garbleAt = -1;        // the address whose byte a write flips bit 0 of
    int reads = 0;

  private:
    static MemoryFlash& Of(FlashEngine* e) { return *static_cast<MemoryFlash*>(e->state); }

    int ChipErase() {
        ++chipErases;
        std::memset(bytes.data(), 0xFF, bytes.size());
        return 1;
    }
    int SectorErase(uint32_t first, uint32_t count) {
        erases.push_back({first, count});
        if ((first + count) * uint64_t{sector} > bytes.size()) return 0;
        std::memset(bytes.data() + first * sector, 0xFF, count * sector);
        return 1;
    }
    int Read(uint32_t addr, uint8_t* buf, uint32_t len) {
        if (reads++ == failReadAt || addr + uint64_t{len} > bytes.size()) return 0;
        std::memcpy(buf, bytes.data() + addr, len);
        return 1;
    }
    int Write(uint32_t addr, const uint8_t* buf, uint32_t len) {
        if (static_cast<int>(writes.size()) == failWriteAt) return 0;
        writes.push_back({addr, len});
        if (addr + uint64_t{len} > bytes.size()) return 0;
        for (uint32_t i = 0; i < len; ++i) {
            if (bytes[addr + i] != 0xFF) notErasedWrite = true;
            bytes[addr + i] &= addr + i == garbleAt ? buf[i] ^ 0x01 : buf[i];
        }
        return 1;
    }
};

}  // namespace test
