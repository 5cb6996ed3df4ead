// What the progress display keeps during a run (part of the run's state record).
#pragma once

#include <cstdint>

namespace gorvi {

// Phases of an update: erase, erase verify, program, program verify.
constexpr int kPhaseCount = 4;

// Kept across the attempts of an update; only DrawPhaseLabels puts the columns back.
struct ProgressState {
    int column[kPhaseCount] = {};
    uint32_t lastBlock[kPhaseCount] = {1, 1, 1, 1};
    uint32_t blocksTotal = 0;  // blocks the update programs
    uint32_t blocksDone = 0;
    uint32_t tenthsShown = 0;
};

}  // namespace gorvi
