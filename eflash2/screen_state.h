// What gorvi's screen keeps during a run (part of the run's state record).
#pragma once

namespace gorvi {

struct ScreenState {
    bool terminal = true;   // standard output takes cursor moves
    bool lineOpen = false;  // the last text written did not end its line
};

}  // namespace gorvi
