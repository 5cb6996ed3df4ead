// A board with one FTDI chip whose channel A has a pin probe on its pins, for tests that drive
// its MPSSE with bytes written out by hand, and the set-up bytes they start from.
#pragma once

#include <cstdint>
#include <string>

#include "bench/models/ftdi_chip.h"
#include "tests/bench/mpsse_host.h"
#include "tests/bench/pin_probe.h"

namespace bench::testing {

struct MpsseRig {
    explicit MpsseRig(FtdiType type = FtdiType::Ft2232H) : chip(board.AddFtdiChip(ChipOf(type))) {
        chip.Channel(0).Connect(&probe);
    }
    FtdiChannel& Channel() { return chip.Channel(0); }
    MpsseEngine& Engine() { return *Channel().Mpsse(); }
    std::string Problems() const { return ProblemLines(board); }

    Board board;
    PinProbe probe;
    FtdiChip& chip;
    MpsseHost host{board};
};

// SCK low, DO low, CS high; every pin but DI an output. Then a divisor (0: SCK at 6 MHz).
inline Bytes Ready(uint16_t divisor = 0) {
    return Cat({Pins(0x08, 0x0B), Divisor(divisor)});
}

}  // namespace bench::testing
