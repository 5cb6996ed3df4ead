#include "bench/harness/fault_plan.h"

#include <cstdio>

namespace bench {
namespace {

constexpr const char* kOpClassNames[kOpClassCount] = {
    "port read", "port write", "EC read", "EC write", "USB byte out", "USB byte in",
    "SMBus transaction"};
constexpr const char* kActionNames[] = {"corrupt", "drop", "stop answering at"};

}  // namespace

const char* OpClassName(OpClass op) {
    return kOpClassNames[static_cast<size_t>(op)];
}

const char* FaultActionName(FaultAction action) {
    return kActionNames[static_cast<size_t>(action)];
}

std::string Fault::Describe() const {
    char text[128];
    std::snprintf(text, sizeof text, "%s %s #%llu", FaultActionName(action), OpClassName(op),
                  static_cast<unsigned long long>(nth));
    std::string out = text;
    if (action == FaultAction::Corrupt) {
        std::snprintf(text, sizeof text, " (mask %02X)", mask);
        out += text;
    }
    if (first != 0 || last != 0xFFFF) {
        std::snprintf(text, sizeof text, " in %04X-%04X", first, last);
        out += text;
    }
    return out;
}

void FaultPlan::Add(const Fault& fault) {
    planted_.push_back({fault, 0});
}

void FaultPlan::Clear() {
    planted_.clear();
}

// Zeroing `seen` also rearms faults that have fired: they hit again at their nth operation.
void FaultPlan::ResetCounts() {
    counts_ = {};
    for (auto& p : planted_)
        p.seen = 0;
    fired_ = 0;
}

// The planted faults that the operation just counted reaches.
std::optional<FaultHit> FaultPlan::Meet(OpClass op, uint32_t where) {
    std::optional<FaultHit> hit;
    for (auto& p : planted_) {
        if (p.fault.op != op || where < p.fault.first || where > p.fault.last) continue;
        if (++p.seen != p.fault.nth) continue;
        ++fired_;
        // The first fault planted at an operation wins; later ones at the same step still count
        // as fired so that a sweep sees them spent.
        if (!hit) hit = FaultHit{p.fault.action, p.fault.mask};
    }
    return hit;
}

}  // namespace bench
