// A host for the bench's FTDI chips: it drives a channel through the FTDI device interface of a
// board (FtdiDeviceList) with MPSSE bytes that the test writes itself, and reads the answers back
// as a host program would, polling the queue on the board's virtual clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "debugif/ftdi_device.h"

namespace bench::testing {

using Bytes = std::vector<uint8_t>;

inline FtdiChipSetup ChipOf(FtdiType type, std::string serial = {}, std::string description = {}) {
    FtdiChipSetup s;
    s.type = type;
    s.serial = std::move(serial);
    s.description = std::move(description);
    return s;
}

// The board's problems, a line each, as one text for an assertion's message.
inline std::string ProblemLines(const Board& board) {
    std::string all;
    for (const std::string& p : board.Problems())
        all += p + "\n";
    return all;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- MPSSE commands ---------------------------------------------------------------------------

inline Bytes Pins(uint8_t value, uint8_t dir) {
    return {0x80, value, dir};
}
inline Bytes Divisor(uint16_t d) {
    return {0x86, static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8)};
}
// 0x11: bytes out on the falling edge, MSB first.
inline Bytes BytesOut(const Bytes& data) {
    const auto n = static_cast<uint16_t>(data.size() - 1);
    return Cat({{0x11, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)}, data});
}
// 0x24: bytes in on the falling edge, MSB first, then send immediate.
inline Bytes BytesIn(uint32_t n) {
    return {0x24, static_cast<uint8_t>(n - 1), static_cast<uint8_t>((n - 1) >> 8), 0x87};
}
// The hi-speed set-up: 60 MHz base, no adaptive or three-phase clocking.
inline const Bytes kHiSpeedSetup = {0x8A, 0x97, 0x8D};

// ---- SPI on the low pins: SCK bit 0, MOSI bit 1, MISO bit 2, chip select bit 3 ---------------

constexpr uint8_t kSpiDir = 0x0B;
inline const Bytes kSpiIdle = {0x80, 0x08, kSpiDir};    // CS high, SCK low
inline const Bytes kSpiSelect = {0x80, 0x00, kSpiDir};  // CS low

// One chip-select frame: `tx` out, then `rxLen` bytes in.
inline Bytes SpiFrame(const Bytes& tx, uint32_t rxLen) {
    Bytes f = Cat({kSpiSelect, BytesOut(tx)});
    if (rxLen) f = Cat({f, BytesIn(rxLen)});
    return Cat({f, kSpiIdle});
}

// ---- I2C by pin changes: SCL bit 0, SDA bit 1 (driven) and bit 2 (read back) -----------------
// The lines are released by making the pins inputs; a driven pin is driven with `value`.

struct I2cStream {
    Bytes bytes;
    uint8_t value = 0x08;  // CS, unused on I2C, stays high
    uint8_t dir = 0x08;

    void Pin() { bytes.insert(bytes.end(), {0x80, value, dir}); }
    void Set(uint8_t bit, bool on) {
        value = static_cast<uint8_t>(on ? value | bit : value & ~bit);
        Pin();
    }
    void Drive(uint8_t bit, bool on) {
        dir = static_cast<uint8_t>(on ? dir | bit : dir & ~bit);
        Pin();
    }
    void Hold(int n = 16) {
        for (int i = 0; i < n; ++i)
            Pin();
    }
    // SDA falls while SCL is high (also a repeated start).
    void Start() {
        dir |= 0x03;
        Set(0x02, true);
        Set(0x01, true);
        Hold();
        Set(0x02, false);
        Hold();
        Set(0x01, false);
        Hold();
    }
    // SDA rises while SCL is high, then both lines released.
    void Stop() {
        dir |= 0x02;
        Set(0x01, false);
        Set(0x02, false);
        Hold();
        Set(0x01, true);
        Hold();
        Set(0x02, true);
        Hold();
        dir &= static_cast<uint8_t>(~0x03);
        Pin();
    }
    // A byte out, then SDA released for the target's acknowledge bit (one bit read back).
    void WriteByte(uint8_t b) {
        Drive(0x02, true);
        bytes.insert(bytes.end(), {0x11, 0x00, 0x00, b});
        Drive(0x02, false);
        bytes.insert(bytes.end(), {0x22, 0x00, 0x87});
        Set(0x01, false);
    }
    // A byte in, then the host's bit: SDA low (ACK) or high (NACK).
    void ReadByte(bool nack) {
        Drive(0x02, false);
        bytes.insert(bytes.end(), {0x24, 0x00, 0x00, 0x87});
        Drive(0x02, true);
        bytes.insert(bytes.end(), {0x13, 0x00, static_cast<uint8_t>(nack ? 0x80 : 0x00)});
        Set(0x01, false);
        Hold();
    }
    // Time with SCL low: pin commands of about 0.2 us each on a hi-speed chip.
    void PauseUs(uint32_t us) { Hold(static_cast<int>(us * 5)); }
};

// ---- The host ---------------------------------------------------------------------------------

class MpsseHost {
  public:
    // Opens device `index` of the board's list and puts it in MPSSE mode.
    explicit MpsseHost(Board& board, uint32_t index = 0) : board_(board) {
        const ftdi::DeviceOps& ops = Ops();
        status = ops.open(ops.ctx, index, &handle);
        if (status != 0) return;
        status = ops.setBitMode(ops.ctx, handle, 0, 0);
        if (status == 0) status = ops.setBitMode(ops.ctx, handle, 0, 2);
    }
    ~MpsseHost() {
        if (handle) Ops().close(Ops().ctx, handle);
    }
    MpsseHost(const MpsseHost&) = delete;
    MpsseHost& operator=(const MpsseHost&) = delete;

    const ftdi::DeviceOps& Ops() const { return board_.FtdiDevices().Ops(); }

    // The status of the write; `written` tells how many bytes the chip took.
    int Write(const Bytes& bytes) {
        written = 0;
        return Ops().write(Ops().ctx, handle, bytes.data(), static_cast<uint32_t>(bytes.size()),
                           &written);
    }
    // Up to `n` bytes, polling the queue for at most `timeoutUs` of the board's clock.
    Bytes Read(size_t n, uint64_t timeoutUs = 5000000) {
        Bytes got;
        const uint64_t end = board_.Clock().NowUs() + timeoutUs;
        while (got.size() < n && board_.Clock().NowUs() < end) {
            uint32_t waiting = 0;
            if (Ops().queueStatus(Ops().ctx, handle, &waiting) != 0) break;
            if (waiting == 0) continue;
            Bytes chunk(std::min<size_t>(waiting, n - got.size()));
            uint32_t read = 0;
            Ops().read(Ops().ctx, handle, chunk.data(), static_cast<uint32_t>(chunk.size()), &read);
            got.insert(got.end(), chunk.begin(), chunk.begin() + read);
        }
        return got;
    }
    Bytes Exchange(const Bytes& stream, size_t n, uint64_t timeoutUs = 5000000) {
        if (Write(stream) != 0) return {};
        return Read(n, timeoutUs);
    }

    // The usual start of a hi-speed SPI host: pins idle, 60 MHz base, SCK at 30 MHz / (1 + d).
    void SpiSetUp(uint16_t divisor) { Write(Cat({kSpiIdle, kHiSpeedSetup, Divisor(divisor)})); }

    ftdi::Handle handle = nullptr;
    int status = 0;
    uint32_t written = 0;

  private:
    Board& board_;
};

}  // namespace bench::testing
