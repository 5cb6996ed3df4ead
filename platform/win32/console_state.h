// The Windows console's colours and cursor as the program found them, given back when an
// interrupt is honoured.
#pragma once

namespace plat::machine {

// Puts back the colours and the cursor the program changed; nothing when it changed none. Safe
// on the console's control thread.
void RestoreConsole();

}  // namespace plat::machine
