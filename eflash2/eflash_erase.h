// Erasing the whole eflash (/er_eflash) and checking that it reads blank.
#pragma once

namespace gorvi {

// Erases every block outside the reserved range. False only when the tool has ended.
bool EraseAll();
// True when the whole eflash reads 0xFF, reserved range included.
bool EraseVerifyAll();

}  // namespace gorvi
