// Test data whose neighbouring bytes differ, so that a byte moved, dropped or repeated shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {

// `size` bytes counting up by 7 from `first`, wrapping at 256.
std::vector<uint8_t> Pattern(size_t size, uint8_t first);

}  // namespace test
