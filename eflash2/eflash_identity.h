// The eflash identification, checked right after eflash mode is entered.
#pragma once

namespace gorvi {

// Shows the identification and returns true on a match; otherwise ends the tool.
bool vShowVendorID();

}  // namespace gorvi
