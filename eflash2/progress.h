// The progress rows of the eflash operations. On a terminal: a label per phase of the update and,
// behind it, an asterisk for every sixth block, or with /detail the block and address of every
// byte, painted over in place. In a log: a line for every tenth of the update, or with /detail a
// line for every block.
#pragma once

#include <cstdint>

#include "eflash2/eflash_job.h"
#include "eflash2/progress_state.h"

namespace gorvi {

constexpr int kPhaseErase = 0;
constexpr int kPhaseEraseVerify = 1;
constexpr int kPhaseProgram = 2;
constexpr int kPhaseProgramVerify = 3;

// Rows of the progress display.
constexpr int kPhaseRows[kPhaseCount] = {7, 9, 11, 13};
constexpr int kFinalVerifyRow = 15;
constexpr int kCountdownRow = 16;

// Bytes between two asterisks of the whole-eflash erase, erase check and read.
constexpr uint32_t kStarEvery = 9828;
// Blocks between two asterisks of an update's rows.
constexpr uint32_t kStarBlocks = 6;

// The start of an update attempt of `blocks` blocks.
void DrawPhaseLabels(uint32_t blocks);
void ShowProgress(const EflashJob& job, int phase, uint32_t block, uint32_t offset);
// A block of the update is erased, checked, programmed and verified.
void ShowBlockDone(const EflashJob& job, uint32_t block);
// Whether a /detail address line is due at `address` of a whole-eflash operation: at every byte
// on a terminal, where it is painted over, at every block in a log.
bool DetailDue(uint32_t address);
// "%03ldK Address : %08lXh" for an address at the cursor.
void PrintDetailAddress(uint32_t address);
void PrintStar();

}  // namespace gorvi
