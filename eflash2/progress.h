// The progress rows of the eflash operations: a label per phase and, behind it, an asterisk for
// every sixth block, or with /detail the block and address of every byte.
#pragma once

#include <cstdint>

namespace gorvi {

constexpr int kPhaseErase = 0;
constexpr int kPhaseEraseVerify = 1;
constexpr int kPhaseProgram = 2;
constexpr int kPhaseProgramVerify = 3;
constexpr int kPhaseCount = 4;

// Rows of the progress display.
constexpr int kPhaseRows[kPhaseCount] = {7, 9, 11, 13};
constexpr int kCountdownRow = 16;

// Bytes between two asterisks of the whole-eflash erase, erase check and read.
constexpr uint32_t kStarEvery = 9828;

void ResetProgress();
void DrawPhaseLabels();
void ShowProgress(int phase, uint32_t block, uint32_t offset);
// "%03ldK Address : %08lXh" for an address at the cursor.
void PrintDetailAddress(uint32_t address);
void PrintStar();

}  // namespace gorvi
