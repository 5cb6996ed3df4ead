#include "eflash2/progress.h"

#include "eflash2/eflash_size.h"
#include "eflash2/gorvi_screen.h"
#include "eflash2/gorvi_state.h"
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

ProgressState& Progress() {
    return state.progress;
}

void PrintDetail(uint32_t block, uint32_t address) {
    Note("%03ldK Address : %08lXh", static_cast<long>(block + 1),
        static_cast<unsigned long>(address));
    plat::FlushOutput();
}

void ShowTenths() {
    ProgressState& p = Progress();
    const uint32_t tenths = p.blocksDone * 10 / p.blocksTotal;
    if (tenths == p.tenthsShown) return;
    p.tenthsShown = tenths;
    Note("  %3lu%% : %luK of %luK\n", static_cast<unsigned long>(tenths * 10),
        static_cast<unsigned long>(p.blocksDone), static_cast<unsigned long>(p.blocksTotal));
    plat::FlushOutput();
}

}  // namespace

void DrawPhaseLabels(uint32_t blocks) {
    ProgressState& p = Progress();
    p.blocksTotal = blocks;
    p.blocksDone = 0;
    p.tenthsShown = 0;
    if (!OnTerminal()) {
        At(1, kPhaseRows[0]);
        Note("Updating %luK: every block erased, checked, programmed and verified\n",
            static_cast<unsigned long>(blocks));
        return;
    }
    for (int phase = 0; phase < kPhaseCount; ++phase) {
        At(1, kPhaseRows[phase]);
        Note("%s\n", kPhaseLabels[phase]);
        p.column[phase] = kLabelWidth;
    }
}

void ShowProgress(const EflashJob& job, int phase, uint32_t block, uint32_t offset) {
    if (phase < 0 || phase >= kPhaseCount || !OnTerminal()) return;
    ProgressState& p = Progress();
    const int row = kPhaseRows[phase];
    if (job.detail) {
        At(p.column[phase] + 1, row);
        PrintDetail(block, block * kBlockSize + offset);
        return;
    }
    if (block == p.lastBlock[phase]) return;
    p.lastBlock[phase] = block;
    At(p.column[phase] + 1, row);
    if (block % kStarBlocks != 0) return;
    PrintStar();
    ++p.column[phase];
}

void ShowBlockDone(const EflashJob& job, uint32_t block) {
    ProgressState& p = Progress();
    ++p.blocksDone;
    if (OnTerminal() || p.blocksTotal == 0) return;
    if (!job.detail) return ShowTenths();
    Note("%03luK Address : %08lXh done\n", static_cast<unsigned long>(block + 1),
        static_cast<unsigned long>(block * kBlockSize));
}

bool DetailDue(uint32_t address) {
    return OnTerminal() || address % kBlockSize == 0;
}

void PrintDetailAddress(uint32_t address) {
    PrintDetail(address / kBlockSize, address);
    if (!OnTerminal()) Note("\n");
}

void PrintStar() {
    Note("*");
    plat::FlushOutput();
}

}  // namespace gorvi
