// Built on every machine through the freestanding gate: every allowed header, and uses of them
// that make the standard library include refused headers of its own (<algorithm> reads
// <cstdlib>, <memory> <iosfwd>, <functional> and <atomic> more), which the gate must let through.
#include "allowed_headers.h"

namespace {

struct Sample {
    int key;
    bool operator<(const Sample& other) const { return key < other.key; }
};

[[maybe_unused]] int Probe(std::span<Sample> samples, std::string_view text) {
    std::sort(samples.begin(), samples.end());
    std::unique_ptr<int> owned(new (std::nothrow) int(static_cast<int>(text.size())));
    std::function<int(int)> twice = [](int v) { return 2 * v; };
    std::optional<int> maybe = owned ? std::optional<int>(*owned) : std::nullopt;
    std::variant<int, bool> either = maybe.value_or(0);
    std::atomic<int> counter{std::holds_alternative<int>(either) ? 1 : 0};
    std::array<uint8_t, 4> bytes{};
    std::vector<int> values;
    values.reserve(bytes.size());
    return twice(counter.load()) + std::accumulate(values.begin(), values.end(), 0) +
           std::numeric_limits<uint8_t>::digits + std::popcount(0x5u);
}

}  // namespace
