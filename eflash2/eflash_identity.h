// The eflash identification, checked right after eflash mode is entered.
#pragma once

namespace gorvi {

// Shows the identification and returns true on a match; false, with the line that says why,
// when it does not match or a wait ran out.
bool vShowVendorID(bool debug);

}  // namespace gorvi
