// gorvi's screen set-up and the run banner.
#pragma once

namespace gorvi {

// The customer mode of /wexo picks the first text mode from 81 to 127 columns wide (or mode 0)
// and leaves the screen as it is; otherwise mode 0, yellow on blue, cleared, cursor hidden.
void SetupConsole(bool wexo);
void ShowRunBanner();

}  // namespace gorvi
