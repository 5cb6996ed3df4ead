// What the flash tool shows while it works and when it is done: the operation labels and the bar
// under the scale, the elapsed time and the checksums of the image files. On a terminal the bar
// is a row of '+', one for every 5 %; when the output goes to a file or a pipe each operation
// writes plain lines of its progress instead.
#pragma once

#include <cstdint>

#include "flashtool/flash_options.h"

struct ProgressPrinter {
    bool plain;         // the output is not a terminal
    uint32_t lastStep;  // the last step drawn, a multiple of 5 (plain: of 25)
    int op;             // the operation being shown
};

void InitProgress(ProgressPrinter* p, bool plain);
// The scale the bar is drawn under (terminal only).
void PrintProgressHeader(const ProgressPrinter* p);
// The job's callbacks; `ctx` is a ProgressPrinter.
void PrintOpLabel(void* ctx, int op);
void PrintProgress(void* ctx, uint32_t percent);

void PrintElapsed(uint32_t seconds);
void PrintChecksums(const FlashOptions* options);
