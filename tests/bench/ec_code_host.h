// A host driving an EC's 8051, its normal firmware and the programs that serve the RAM buffers,
// through the EC's index window and the keyboard-controller ports, as a flash tool does. The
// register addresses, values and sequences are written out here from the chips' descriptions, not
// taken from the models.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "tests/bench/window_access.h"

namespace bench::testing {

// Where a code keeps its buffers and how the host starts and stops it.
struct CodeFamily {
    const char* name;
    uint16_t chipId;
    uint16_t mcuReset;    // regMcuReset
    uint16_t bufferBase;  // buffer n at base + 0x100·n
    bool bootstrap;       // the bootstrap code (else the mask-ROM code)
    uint32_t flashSize;
};

inline void PrintTo(const CodeFamily& family, std::ostream* out) {
    *out << family.name;
}

constexpr CodeFamily kMaskRom7B52{"MaskRom7B52", 0x7B52, 0xF010, 0x8000, false, 0x8000};
constexpr CodeFamily kBootstrap4F85{"Bootstrap4F85", 0x4F85, 0xFF14, 0xEC00, true, 0x20000};
constexpr CodeFamily kBootstrap4F90{"Bootstrap4F90", 0x4F90, 0xFF14, 0xEC00, true, 0x20000};

class CodeHost {
  public:
    static constexpr uint16_t kBase = IndexWindow::kDefaultBase;
    // Far past the longest command and start-up: a wait that runs out of it failed.
    static constexpr uint64_t kWaitBoundUs = 4'000'000;

    explicit CodeHost(const CodeFamily& family) : f(family), ec(board.AddIndexedEc(f.chipId)) {}

    uint8_t Read(uint16_t addr) { return WindowRead(board.Bus(), kBase, addr); }
    void Write(uint16_t addr, uint8_t value) { WindowWrite(board.Bus(), kBase, addr, value); }
    uint64_t Now() { return board.Clock().NowUs(); }
    void Pass(uint64_t us) { board.Clock().AdvanceUs(us); }

    // Polls until (byte & mask) == value or the bound passes; whether it came.
    bool WaitReg(uint16_t addr, uint8_t mask, uint8_t value, uint64_t boundUs = kWaitBoundUs) {
        const uint64_t end = Now() + boundUs;
        while (Now() < end) {
            if ((Read(addr) & mask) == value) return true;
        }
        return false;
    }
    bool WaitPort(uint16_t port, uint8_t mask, uint8_t value, uint64_t boundUs = kWaitBoundUs) {
        const uint64_t end = Now() + boundUs;
        while (Now() < end) {
            if ((board.Bus().In8(port) & mask) == value) return true;
        }
        return false;
    }

    void Hold(uint16_t reg) { Write(reg, Read(reg) | 0x01); }
    void Release(uint16_t reg) { Write(reg, Read(reg) & ~0x01); }

    // The start sequences; true when the code answered as running.
    bool StartMaskRom() {
        const uint8_t select = Read(0xF012);
        const uint8_t gate = Read(0xF011);
        Hold(f.mcuReset);
        Write(0xF012, select | 0x01);
        Write(0xF011, gate & ~0x01);
        Release(f.mcuReset);
        return WaitReg(0xF012, 0x03, 0x03) && WaitReg(0xF011, 0x01, 0x00);
    }
    // With `open` false the flash is not opened to the code (the unlock writes are left out).
    bool StartBootstrap(bool open = true) {
        Write(0xFE80, 0x48);
        Hold(f.mcuReset);
        if (open) {
            Write(0x1024, 0x9C);
            Write(0x1000, 0x80);
            Write(0x1001, 0x00);
        }
        Write(0x0E0F, static_cast<uint8_t>((Read(0x0E0F) & ~0x02) | 0x31));
        Release(f.mcuReset);
        return WaitReg(0x0E0F, 0x02, 0x02);
    }
    bool Start() { return f.bootstrap ? StartBootstrap() : StartMaskRom(); }

    // The stop sequences; true when the EC answered as back to its firmware.
    void StopMaskRom() {
        Hold(f.mcuReset);
        Write(0xF00E, 0x00);
        Write(0xFE82, 0x00);
        Write(0xFE83, 0x10);
        Write(0xFE80, 0x03);
        Pass(150'000);
    }
    bool LeaveBootstrap(unsigned buffer) {
        if (!WaitReady(buffer)) return false;
        Command(buffer, 0, 0, 0x80);
        return WaitReg(0x0E0F, 0x01, 0x00);
    }
    bool Stop() {
        if (f.bootstrap) return LeaveBootstrap(0);
        StopMaskRom();
        return true;
    }

    uint16_t Data(unsigned n) const { return static_cast<uint16_t>(f.bufferBase + 0x100 * n); }
    uint16_t Block(unsigned n) const { return static_cast<uint16_t>(Data(n) + 0xF0); }
    uint16_t Status(unsigned n) const { return static_cast<uint16_t>(Data(n) + 0xF6); }

    // The whole command block, byte 7 last.
    void Command(unsigned n, uint32_t address, uint32_t size, uint8_t command) {
        const uint8_t block[8] = {static_cast<uint8_t>(address >> 16),
                                  static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address),
                                  static_cast<uint8_t>(size >> 16),
                                  static_cast<uint8_t>(size >> 8),
                                  static_cast<uint8_t>(size),
                                  0x00,
                                  command};
        for (uint16_t i = 0; i < 8; ++i)
            Write(static_cast<uint16_t>(Block(n) + i), block[i]);
    }
    bool WaitReady(unsigned n) { return WaitReg(Status(n), 0x02, 0x02); }
    // The command, then its status once ready (0 when it never came).
    uint8_t CommandAndWait(unsigned n, uint32_t address, uint32_t size, uint8_t command) {
        Command(n, address, size, command);
        return WaitReady(n) ? Read(Status(n)) : 0;
    }

    void PutData(unsigned n, std::span<const uint8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            Write(static_cast<uint16_t>(Data(n) + i), bytes[i]);
    }
    std::vector<uint8_t> GetData(unsigned n, uint32_t count) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < count; ++i)
            bytes.push_back(Read(static_cast<uint16_t>(Data(n) + i)));
        return bytes;
    }

    // Writes `bytes` at `address` in pieces of 128, buffers 0 and 1 in turn, as the code wants
    // its program commands; true when the last buffer came back without an error.
    bool WriteImage(uint32_t address, std::span<const uint8_t> bytes) {
        unsigned n = 0;
        for (size_t done = 0; done < bytes.size(); done += 128, n ^= 1) {
            const size_t piece = std::min<size_t>(128, bytes.size() - done);
            if (!WaitReady(n)) return false;
            PutData(n, bytes.subspan(done, piece));
            const auto at = static_cast<uint32_t>(address + done);
            if (f.bootstrap) {
                Command(n, at, 0x80, 0x40);
            } else {
                Command(n, at, static_cast<uint32_t>(piece), 0x20);
            }
        }
        n ^= 1;
        return WaitReady(n) && (Read(Status(n)) & 0xF0) == 0;
    }
    // Reads `count` bytes at `address` in pieces of 128 through buffer 0.
    std::vector<uint8_t> ReadImage(uint32_t address, uint32_t count) {
        std::vector<uint8_t> bytes;
        for (uint32_t done = 0; done < count; done += 128) {
            const uint32_t piece = std::min<uint32_t>(128, count - done);
            if (CommandAndWait(0, address + done, piece, 0x30) != 0x02) return {};
            std::vector<uint8_t> got = GetData(0, piece);
            bytes.insert(bytes.end(), got.begin(), got.end());
        }
        return bytes;
    }

    std::vector<std::string> Problems() const { return board.Problems(); }

    const CodeFamily f;
    Board board;
    EcChip* ec;
};

// `count` bytes that differ from their neighbours and from 0xFF.
inline std::vector<uint8_t> CodePattern(uint32_t count, uint8_t seed = 0x23) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((seed + i * 41) % 0xFF);
    return bytes;
}

}  // namespace bench::testing
