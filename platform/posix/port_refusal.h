// Why Linux refused the ports a tool asked for, in one line for the user.
#pragma once

namespace plat::machine {

// Prints the line for ioperm's error `err` (an errno value).
void ReportPortRefusal(int err);

}  // namespace plat::machine
