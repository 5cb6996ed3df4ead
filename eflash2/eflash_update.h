// The whole update: erase, blank-check, program and verify block after block, three attempts.
#pragma once

#include <cstdint>

namespace gorvi {

constexpr int kUpdateAttempts = 3;
constexpr int kFailDelaySeconds = 60;

// One attempt at programming `amount` bytes of `image`. A final part block goes out padded
// with the 0xFF bytes the image buffer holds behind the file.
bool UpdateEC(const uint8_t* image, uint32_t amount);
// Up to kUpdateAttempts attempts, each from block 0; with /faildelay a countdown after each
// failure. False after the last failure or when the tool has ended.
bool UpdateWithRetries(const uint8_t* image, uint32_t amount);

}  // namespace gorvi
