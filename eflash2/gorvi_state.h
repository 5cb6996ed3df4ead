// gorvi's process-wide state, put back to its initial values at the start of every run so that
// the program can run many times in one process.
#pragma once

namespace gorvi {

void ResetGorviState();

}  // namespace gorvi
