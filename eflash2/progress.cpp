#include "eflash2/progress.h"

#include "eflash2/eflash_size.h"
#include "eflash2/gorvi_options.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr const char* kPhaseLabels[kPhaseCount] = {
    "Eraseing...         : ",
    "Erase verify...     : ",
    "Programing...       : ",
    "Programe verfiy...  : ",
};
constexpr int kLabelWidth = 22;
constexpr uint32_t kStarBlocks = 6;

// Kept across update attempts; only DrawPhaseLabels puts the columns back.
int column[kPhaseCount];
uint32_t lastBlock[kPhaseCount];

void PrintDetail(uint32_t block, uint32_t address) {
    plat::Printf("%03ldK Address : %08lXh", static_cast<long>(block + 1),
                 static_cast<unsigned long>(address));
    plat::FlushOutput();
}

}  // namespace

void ResetProgress() {
    for (int phase = 0; phase < kPhaseCount; ++phase) {
        column[phase] = 0;
        lastBlock[phase] = 1;
    }
}

void DrawPhaseLabels() {
    for (int phase = 0; phase < kPhaseCount; ++phase) {
        plat::SetCursor(1, kPhaseRows[phase]);
        plat::Printf("%s\n", kPhaseLabels[phase]);
        column[phase] = kLabelWidth;
    }
}

void ShowProgress(int phase, uint32_t block, uint32_t offset) {
    if (phase < 0 || phase >= kPhaseCount) return;
    int row = kPhaseRows[phase];
    if (options.detail) {
        plat::SetCursor(column[phase] + 1, row);
        PrintDetail(block, block * kBlockSize + offset);
        return;
    }
    if (block == lastBlock[phase]) return;
    lastBlock[phase] = block;
    plat::SetCursor(column[phase] + 1, row);
    if (block % kStarBlocks != 0) return;
    PrintStar();
    ++column[phase];
}

void PrintDetailAddress(uint32_t address) {
    PrintDetail(address / kBlockSize, address);
}

void PrintStar() {
    plat::Printf("*");
    plat::FlushOutput();
}

}  // namespace gorvi
