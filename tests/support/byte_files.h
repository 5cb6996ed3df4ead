// Files of raw bytes, as the programs read images and write dumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// Writes `bytes` to `path`, replacing what was there.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The whole file; empty when there is none.
std::vector<uint8_t> ReadBytes(const std::string& path);

}  // namespace test
