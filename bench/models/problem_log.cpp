#include "bench/models/problem_log.h"

namespace bench {

void ProblemLog::Add(const char* fmt, va_list ap) {
    if (lines_.size() >= kMaxLines) {
        ++dropped_;
        return;
    }
    lines_.push_back(lead_ + FormatLineV(fmt, ap));
}

std::vector<std::string> ProblemLog::Lines() const {
    std::vector<std::string> all = lines_;
    if (dropped_ == 0) return all;
    all.push_back(lead_ + std::to_string(dropped_) + " further problems not listed");
    return all;
}

}  // namespace bench
