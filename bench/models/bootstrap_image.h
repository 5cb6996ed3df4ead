// How the embedded flash of a 4F8x/4F9x is laid out when it carries a bootstrap code, and the
// two headers the bootstrap code looks for (all offsets are flash addresses).
//
// Bootstrap code: the first 4 KiB (0x0000-0x0FFF). It is there when the flash begins with
//   0x0000  02 00 10                         LJMP 0010h: the 8051 starts at its reset vector and
//                                            jumps over the rest of the header
//   0x0003  42 4F 4F 54 43 4F 44 45          "BOOTCODE"
// PutBootstrapCode writes these and fills the rest of the 4 KiB with code bytes.
//
// Normal code: the EC firmware from 0x1000 on. Its header at 0x1040:
//   0x1040  46 57 48 44                      "FWHD"
//   0x1044  length, 32 bits, low byte first  the bytes of normal code from 0x1000 that the
//                                            checksum covers; at least up to the header's end
//                                            (0x4A) and not past the end of the flash
//   0x1048  checksum, 16 bits, low byte first
//                                            the sum, modulo 0x10000, of every byte in
//                                            [0x1000, 0x1000 + length) except the two checksum
//                                            bytes themselves
// A missing signature or a length out of range is "no normal code header" (error 8), a sum
// that differs is "bad checksum" (error 9).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace bench {

constexpr uint32_t kBootstrapCodeSize = 0x1000;
constexpr std::array<uint8_t, 11> kBootstrapCodeHeader{0x02, 0x00, 0x10, 'B', 'O', 'O',
                                                       'T',  'C',  'O',  'D', 'E'};

constexpr uint32_t kNormalCodeBase = 0x1000;
constexpr uint32_t kNormalCodeHeaderAt = 0x1040;
constexpr std::array<uint8_t, 4> kNormalCodeSignature{'F', 'W', 'H', 'D'};
constexpr uint32_t kNormalCodeLengthAt = kNormalCodeHeaderAt + 4;
constexpr uint32_t kNormalCodeChecksumAt = kNormalCodeHeaderAt + 8;
constexpr uint32_t kNormalCodeHeaderEnd = kNormalCodeHeaderAt + 10;
constexpr uint32_t kNormalCodeMinLength = kNormalCodeHeaderEnd - kNormalCodeBase;

enum class NormalCodeCheck { Good, NoHeader, BadChecksum };

// Whether `flash` (indexed by flash address) begins with the bootstrap code's header.
bool HoldsBootstrapCode(std::span<const uint8_t> flash);
// Writes the bootstrap code into the first 4 KiB of `flash` (at least that long).
void PutBootstrapCode(std::span<uint8_t> flash);

// The length the normal code header gives; none without a valid header.
std::optional<uint32_t> NormalCodeLength(std::span<const uint8_t> flash);
// The checksum of `length` bytes of normal code in `flash`, as the header should hold it.
uint16_t NormalCodeChecksum(std::span<const uint8_t> flash, uint32_t length);
// Writes the normal code header for `length` bytes from 0x1000 into `flash`, with the checksum of
// what `flash` holds there; false (nothing written) when the length does not fit.
bool SealNormalCode(std::span<uint8_t> flash, uint32_t length);
// What the bootstrap code's checksum command finds in `flash`.
NormalCodeCheck CheckNormalCode(std::span<const uint8_t> flash);

}  // namespace bench
