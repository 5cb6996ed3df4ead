// A host driving an EC's embedded-flash controller through the EC's index window, register by
// register, as a flash tool does: the register addresses, status bits, unlock values and timing
// values are written out here per family from the chips' register maps, not taken from the model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/models/ebd_flash_controller.h"
#include "tests/bench/window_access.h"

namespace bench::testing {

constexpr uint16_t kNoHigh = 0;
constexpr uint16_t kNoTiming = 0;

struct EbdFamily {
    uint16_t chipId;
    uint8_t revision;
    uint16_t ctrl, cmd, adrL, adrM, adrH, data, data2;
    uint8_t busyMask, busyValue;  // (ctrl & busyMask) == busyValue while busy
    uint32_t arraySize;
    bool streams;         // loads a page by streaming it (0xA0 ... 1 to 0x102F)
    uint8_t unlockValue;  // 0: the array takes erase and program without unlocking
    uint16_t eraseReg;    // the timing register an erase expects a value in (kNoTiming: none)
    uint8_t chipEraseValue, pageEraseValue;
    uint16_t programReg;  // the timing register a program expects a value in (kNoTiming: none)
    uint8_t programValue;
};

constexpr EbdFamily k7B52{0x7B52, 0x10,   0xFEA0, 0xFEA7,    0xFEA8, 0xFEA9, kNoHigh,
                          0xFEAB, 0xFEAA, 0x80,   0x00,      0x8000, false,  0x00,
                          0xF01F, 0x21,   0x21,   kNoTiming, 0x00};
constexpr EbdFamily k4F70{0x4F70,    0xA1,   0xFEAD, 0xFEAC,    0xFEA8,  0xFEA9, 0xFEAA,
                          0xFEAB,    0xFEAB, 0x02,   0x02,      0x20000, false,  0x00,
                          kNoTiming, 0x00,   0x00,   kNoTiming, 0x00};
constexpr EbdFamily k4F85{0x4F85, 0xA1,   0xFEAD, 0xFEAC, 0xFEA8,  0xFEA9, 0xFEAA,
                          0xFEAB, 0xFEAB, 0x02,   0x02,   0x20000, true,   0x9C,
                          0x1030, 0x12,   0x12,   0x1031, 0x07};
constexpr EbdFamily k4F90{0x4F90, 0xA0,   0xFEAD, 0xFEAC, 0xFEA8,  0xFEA9, 0xFEAA,
                          0xFEAB, 0xFEAB, 0x02,   0x02,   0x20000, true,   0x9C,
                          0x1030, 0x12,   0x12,   0x1031, 0x07};
constexpr EbdFamily k6E01{0x6E01, 0xB0,   0xFEAD, 0xFEAC, 0xFEA8,  0xFEA9, 0xFEAA,
                          0xFEAB, 0xFEAB, 0x02,   0x02,   0x20000, false,  0xC9,
                          0x1030, 0x0C,   0x0D,   0x1031, 0x09};
constexpr EbdFamily kC51{0x0C51,    0x02,   0x0407, 0x0406,    0x0402, 0x0403, 0x0404,
                         0x0405,    0x0405, 0x02,   0x02,      0x2000, false,  0x00,
                         kNoTiming, 0x00,   0x00,   kNoTiming, 0x00};

// The name of a family's case in a parameterised test: "Id4F85".
inline std::string EbdFamilyName(const ::testing::TestParamInfo<EbdFamily>& param) {
    char name[8];
    std::snprintf(name, sizeof name, "Id%04X", param.param.chipId);
    return name;
}

// One EC of `family` behind an index window on a board of its own; the board gives it its
// embedded-flash controller.
class EbdHost {
  public:
    static constexpr uint16_t kBase = IndexWindow::kDefaultBase;

    explicit EbdHost(const EbdFamily& family) : EbdHost(family, family.revision) {}
    // With a state folder the board keeps the array there between hosts.
    EbdHost(const EbdFamily& family, uint8_t revision, const std::string& stateFolder = "")
        : f(family),
          ec(Place(board, family, revision, stateFolder)),
          flash(ec->FindRegisters<EbdFlashController>()) {}

    uint8_t Read(uint16_t addr) { return WindowRead(board.Bus(), kBase, addr); }
    void Write(uint16_t addr, uint8_t value) { WindowWrite(board.Bus(), kBase, addr, value); }
    uint64_t Now() { return board.Clock().NowUs(); }

    void SetAddress(uint32_t address) {
        Write(f.adrL, static_cast<uint8_t>(address));
        Write(f.adrM, static_cast<uint8_t>(address >> 8));
        if (f.adrH != kNoHigh) Write(f.adrH, static_cast<uint8_t>(address >> 16));
    }
    bool Busy() { return (Read(f.ctrl) & f.busyMask) == f.busyValue; }
    // Polls until ready (or a bound far past the longest operation); the polls that saw busy.
    uint64_t WaitReady() {
        constexpr uint64_t kBound = 1'000'000;
        uint64_t polls = 0;
        while (polls < kBound && Busy())
            ++polls;
        return polls;
    }
    void Command(uint8_t cmd) { Write(f.cmd, cmd); }
    void CommandAndWait(uint8_t cmd) {
        Command(cmd);
        WaitReady();
    }

    // What a tool sets before it erases and programs: the unlock sequence where the family has
    // one, and the timing values it expects.
    void Unlock(uint8_t value) {
        Write(0x1021, 0x10);
        Write(0x1024, value);
        Write(0x1000, 0x80);
        Write(0x1001, 0x00);
    }
    void Prepare() {
        if (f.unlockValue) Unlock(f.unlockValue);
    }
    void SetEraseTiming(bool chip) {
        if (f.eraseReg != kNoTiming) Write(f.eraseReg, chip ? f.chipEraseValue : f.pageEraseValue);
    }
    void SetProgramTiming() {
        if (f.programReg != kNoTiming) Write(f.programReg, f.programValue);
    }

    void ErasePage(uint32_t address) {
        SetEraseTiming(false);
        SetAddress(address);
        CommandAndWait(0x20);
    }
    void EraseChip() {
        SetEraseTiming(true);
        CommandAndWait(0x60);
    }
    void ProgramByte(uint32_t address, uint8_t value) {
        SetProgramTiming();
        SetAddress(address);
        Write(f.data2, value);
        CommandAndWait(0x02);
    }
    uint8_t ReadByte(uint32_t address) {
        SetAddress(address);
        CommandAndWait(0x03);
        return Read(f.data);
    }
    std::vector<uint8_t> ReadBytes(uint32_t address, uint32_t count) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < count; ++i)
            bytes.push_back(ReadByte(address + i));
        return bytes;
    }

    // Loads `bytes` from `address` on the family's way: streamed on 4F8x/4F9x, else each byte
    // latched with 0x02 at its own low address byte.
    void LoadPage(uint32_t address, std::span<const uint8_t> bytes) {
        SetAddress(address);
        Command(0x80);
        if (f.streams) {
            Command(0xA0);
            for (uint8_t b : bytes)
                Write(f.data2, b);
            Write(0x102F, 0x01);
            return;
        }
        for (size_t i = 0; i < bytes.size(); ++i) {
            Write(f.adrL, static_cast<uint8_t>(address + i));
            Write(f.data2, bytes[i]);
            Command(0x02);
        }
    }
    void ProgramPage(uint32_t address, std::span<const uint8_t> bytes) {
        SetProgramTiming();
        LoadPage(address, bytes);
        CommandAndWait(0x70);
    }

    std::vector<std::string> Problems() const { return board.Problems(); }

    static EcChip* Place(Board& board, const EbdFamily& family, uint8_t revision,
                         const std::string& stateFolder) {
        board.SetStateFolder(stateFolder);
        return board.AddIndexedEc(std::make_unique<EcChip>(family.chipId, revision));
    }

    const EbdFamily& f;
    Board board;
    EcChip* ec;
    EbdFlashController* flash;
};

// `count` bytes that differ from their neighbours and from 0xFF.
inline std::vector<uint8_t> Pattern(uint32_t count, uint8_t seed = 0x11) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((seed + i * 37) % 0xFF);
    return bytes;
}

}  // namespace bench::testing
