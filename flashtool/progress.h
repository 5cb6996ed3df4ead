// What the flash tool shows while it works and when it is done: the operation labels and the bar
// under the scale, the elapsed time and the checksums of the image files. The bar is a row of '+',
// one for every 5 %, drawn alike on a terminal, into a file or a pipe: scripts read it.
#pragma once

#include <cstdint>

#include "flashtool/flash_options.h"

struct ProgressPrinter {
    uint32_t lastStep;  // the last step drawn, a multiple of 5
    bool open;          // a label is printed and its bar not yet ended
};

void InitProgress(ProgressPrinter* p);
// The scale the bar is drawn under.
void PrintProgressHeader();
// Ends the line of a bar left unfinished, so that the next line stands on its own.
void EndProgressLine(ProgressPrinter* p);
// The job's callbacks; `ctx` is a ProgressPrinter.
void PrintOpLabel(void* ctx, int op);
void PrintProgress(void* ctx, uint32_t percent);

void PrintElapsed(uint32_t seconds);
void PrintChecksums(const FlashOptions* options);
