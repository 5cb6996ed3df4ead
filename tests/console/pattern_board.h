// Bench boards for kavrin's tests whose EC memory holds a pattern in every byte the host may
// change, so that a byte saved or printed from the wrong address shows. The chip's own registers
// (its ID, revision and read-only ones, the ID-hiding bits) keep their values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/vux_adapter_board.h"
#include "ecaccess/ec_connection.h"

namespace console_test {

// The byte the pattern puts at `addr`.
constexpr uint8_t PatternByte(uint32_t addr) {
    return static_cast<uint8_t>(addr * 7 + (addr >> 8));
}

void FillPattern(bench::EcChip& chip);

// A board with one patterned EC behind its index window.
std::unique_ptr<bench::Board> PatternBoard(uint16_t chipId);

// The register whose bit 0 the I2C link holds while it is open on 4F8x and 4F9x.
constexpr uint16_t kReg1437 = 0x1437;
constexpr uint8_t kReg1437Value = 0x06;  // bit 0 clear

// A patterned EC reached both through its index window and through a Vux adapter on `bus`;
// 0x1437 holds kReg1437Value. The adapter is the board's first FTDI chip
// (bench::VuxAdapterOf finds it again).
// `chip` is the adapter's FTDI chip (an FT2232H unless told).
std::unique_ptr<bench::Board> MakeDebugBoard(uint16_t chipId, bench::VuxBus bus,
                                             const bench::FtdiChipSetup& chip = {});

// The same, with its parts at hand.
struct DebugBoard {
    DebugBoard(uint16_t chipId, bench::VuxBus bus, const bench::FtdiChipSetup& chip = {});

    std::unique_ptr<bench::Board> owner;
    bench::Board& board;
    bench::EcChip* ec;
    bench::VuxAdapter adapter;
};

// A DebugBoard installed as the machine, its adapter as the FTDI devices, and kavrin's
// connection over the Vux link opened on it (I2C at address C8); `conn` is none when it did not
// open. The end closes the connection and puts the machine back.
struct OpenDebugBoard {
    OpenDebugBoard(uint16_t chipId, bench::VuxBus bus);
    ~OpenDebugBoard();
    OpenDebugBoard(const OpenDebugBoard&) = delete;
    OpenDebugBoard& operator=(const OpenDebugBoard&) = delete;

    DebugBoard rig;
    EcConnection* conn = nullptr;
};

// kavrin's words for a Vux link over each bus an adapter drives.
struct VuxLink {
    const char* name;
    bench::VuxBus bus;
    std::vector<std::string> args;
};

inline const VuxLink kVuxLinks[] = {{"SPI", bench::VuxBus::Spi, {"/vuxspi"}},
                                    {"I2C", bench::VuxBus::I2c, {"/vuxi2c", "c8"}}};

}  // namespace console_test
