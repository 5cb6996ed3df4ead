/*
 * Gathers printed text by installing an output sink whose context is the capture itself, so the
 * write callback appends to its string.
 */
#include "bench/harness/output_capture.h"

namespace bench {

OutputCapture::OutputCapture() : sink_{this, Write, Flush} {
    plat::InstallOutput(&sink_);
}

OutputCapture::~OutputCapture() {
    plat::InstallOutput(nullptr);
}

void OutputCapture::Write(void* ctx, const char* text, size_t len) {
    static_cast<OutputCapture*>(ctx)->text_.append(text, len);
}

void OutputCapture::Flush(void*) {}

}  // namespace bench
