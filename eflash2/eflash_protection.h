// Whether the eflash may be updated: a protected part carries data in its last 16 bytes.
#pragma once

namespace gorvi {

// True when the eflash may be updated (always with /ncp). False when it is protected or when
// the tool has ended.
bool CheckProtection();

}  // namespace gorvi
