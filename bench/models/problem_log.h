// The protocol problems one model has seen, in order, with a bound: a host that repeats a fault
// in a loop (a command to a busy part, a byte without chip select) would otherwise fill memory
// with the same line. Past the bound only the count goes on, and Lines() ends with it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/text_line.h"

namespace bench {

class ProblemLog {
  public:
    static constexpr size_t kMaxLines = 200;

    // `lead` starts every line ("spi host: ").
    explicit ProblemLog(std::string lead) : lead_(std::move(lead)) {}

    void Add(const char* fmt, va_list ap);
    std::vector<std::string> Lines() const;
    size_t Count() const { return lines_.size() + dropped_; }

  private:
    std::string lead_;
    std::vector<std::string> lines_;
    uint64_t dropped_ = 0;
};

}  // namespace bench
