/*
 * Recognises and writes the two headers in a flash image and computes the normal code's checksum.
 * Reading goes through NormalCodeLength, which turns down a missing signature or a bad length
 * before any sum is made, and sealing uses the same length test and the same sum, so a sealed
 * image checks as good until a covered byte changes.
 */
#include "bench/models/bootstrap_image.h"

#include <algorithm>

namespace bench {
namespace {

uint32_t Le32(std::span<const uint8_t> flash, uint32_t at) {
    return uint32_t{flash[at]} | uint32_t{flash[at + 1]} << 8 | uint32_t{flash[at + 2]} << 16 |
           uint32_t{flash[at + 3]} << 24;
}

bool LengthFits(std::span<const uint8_t> flash, uint32_t length) {
    // The size test comes first, since the subtraction at the end would wrap for a flash smaller
    // than 0x1000. A flash of 0x10000 bytes allows lengths from 0x4A to 0xF000.
    return flash.size() >= kNormalCodeHeaderEnd && length >= kNormalCodeMinLength &&
           length <= flash.size() - kNormalCodeBase;
}

}  // namespace

bool HoldsBootstrapCode(std::span<const uint8_t> flash) {
    return flash.size() >= kBootstrapCodeSize &&
           std::equal(kBootstrapCodeHeader.begin(), kBootstrapCodeHeader.end(), flash.begin());
}

// After the header, bytes that read as code: none erased, none the same as their neighbour.
void PutBootstrapCode(std::span<uint8_t> flash) {
    std::copy(kBootstrapCodeHeader.begin(), kBootstrapCodeHeader.end(), flash.begin());
    // The remainder stays within 0 to 0xFE, and steps of 29 keep neighbours apart: offset 11 gives
    // 0x87, offset 12 gives 0xA4.
    for (uint32_t i = kBootstrapCodeHeader.size(); i < kBootstrapCodeSize; ++i)
        flash[i] = static_cast<uint8_t>((i * 29 + 0x47) % 0xFF);
}

std::optional<uint32_t> NormalCodeLength(std::span<const uint8_t> flash) {
    // std::equal below does not check the flash's end.
    if (flash.size() < kNormalCodeHeaderEnd) return std::nullopt;
    if (!std::equal(kNormalCodeSignature.begin(), kNormalCodeSignature.end(),
                    flash.begin() + kNormalCodeHeaderAt)) {
        return std::nullopt;
    }
    const uint32_t length = Le32(flash, kNormalCodeLengthAt);
    if (!LengthFits(flash, length)) return std::nullopt;
    return length;
}

uint16_t NormalCodeChecksum(std::span<const uint8_t> flash, uint32_t length) {
    uint32_t sum = 0;
    for (uint32_t at = kNormalCodeBase; at < kNormalCodeBase + length && at < flash.size(); ++at) {
        // Skipping these bytes gives the same sum before and after the checksum is stored.
        if (at == kNormalCodeChecksumAt || at == kNormalCodeChecksumAt + 1) continue;
        sum += flash[at];
    }
    return static_cast<uint16_t>(sum);
}

bool SealNormalCode(std::span<uint8_t> flash, uint32_t length) {
    if (!LengthFits(flash, length)) return false;
    std::copy(kNormalCodeSignature.begin(), kNormalCodeSignature.end(),
              flash.begin() + kNormalCodeHeaderAt);
    for (uint32_t i = 0; i < 4; ++i)
        flash[kNormalCodeLengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    // Summed after the signature and length are in place, because both lie in the covered range.
    const uint16_t sum = NormalCodeChecksum(flash, length);
    flash[kNormalCodeChecksumAt] = static_cast<uint8_t>(sum);
    flash[kNormalCodeChecksumAt + 1] = static_cast<uint8_t>(sum >> 8);
    return true;
}

NormalCodeCheck CheckNormalCode(std::span<const uint8_t> flash) {
    const std::optional<uint32_t> length = NormalCodeLength(flash);
    if (!length) return NormalCodeCheck::NoHeader;
    const uint16_t stored =
        static_cast<uint16_t>(flash[kNormalCodeChecksumAt] | flash[kNormalCodeChecksumAt + 1] << 8);
    return stored == NormalCodeChecksum(flash, *length) ? NormalCodeCheck::Good
                                                        : NormalCodeCheck::BadChecksum;
}

}  // namespace bench
