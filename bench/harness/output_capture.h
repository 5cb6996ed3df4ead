// Collects everything a program prints through plat::Printf and friends while it is alive, for
// in-process program tests; puts the machine's own output back when it goes away.
#pragma once

#include <string>

#include "platform/platform.h"

namespace bench {

class OutputCapture {
  public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    const std::string& Text() const { return text_; }
    void Clear() { text_.clear(); }

  private:
    static void Write(void* ctx, const char* text, size_t len);
    static void Flush(void* ctx);

    std::string text_;
    plat::OutputSink sink_;
};

}  // namespace bench
