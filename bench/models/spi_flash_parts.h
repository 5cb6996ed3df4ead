// SPI NOR flash parts as the bench builds them: what each part answers to the ID commands, its
// size, its erase and program commands, whether it needs the enable-write-status command before a
// status write, how it powers up, and how long its operations keep it busy.
//
// Every part erases in sectors of 4 KiB and programs 256-byte pages (page-program parts) or one
// byte or word at a time (AAI parts: 02 is then the single-byte program).
//
// How a part identifies itself:
//   - a part with a JEDEC ID answers 9F with its three bytes, and AB and 90 with its manufacturer
//     and device bytes;
//   - an older part (JEDEC ID 0) does not know 9F, so a host reads the floating bus, FF FF FF; it
//     answers AB and 90 only.
// So the ID a host finds first, trying 9F, then AB, then 90, is ListedId(): the JEDEC ID where
// there is one, else the two-byte ID.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bench {

enum class SpiProgramKind : uint8_t {
    Page,     // 02: up to 256 bytes inside one page
    AaiByte,  // AF: auto-address-increment, one byte a command
    AaiWord,  // AD: auto-address-increment, two bytes a command
};

// How long the part stays busy, in microseconds of the board's virtual clock.
struct SpiFlashTiming {
    uint64_t pageProgramUs;  // 02 on a page-program part, for any count of bytes
    uint64_t byteProgramUs;  // 02 on an AAI part, and each AAI byte or word
    uint64_t sectorEraseUs;  // one 4 KiB sector
    uint64_t chipEraseUs;
    uint64_t statusWriteUs;  // 01; 0: the status register is written at once
};

struct SpiFlashPart {
    static constexpr size_t kNameSize = 24;
    char name[kNameSize];  // at most 23 characters
    uint32_t jedecId;      // the 9F answer; 0: the part does not answer 9F
    uint16_t legacyId;     // manufacturer << 8 | device, the AB and 90 answer
    uint32_t sizeKiB;
    uint8_t sectorErase;  // 20, D7 or D8
    uint8_t chipErase;    // C7 or 60
    SpiProgramKind program;
    bool needsEwsr;           // a status write takes effect only right after 50
    bool protectedAtPowerUp;  // BP0-BP2 set at power-up
    SpiFlashTiming timing;
    // SRWD set at power-up, on a board that holds WP# low: the part ignores status writes, so
    // its block protection stays as it powered up.
    bool wpHeldLow = false;

    uint32_t Size() const { return sizeKiB * 1024; }
    // The ID a host reads first: the JEDEC ID, or the two-byte ID of a part without one.
    uint32_t ListedId() const { return jedecId != 0 ? jedecId : legacyId; }
};

// A part described by a board file: what differs between parts; the rest follows from it.
struct SpiFlashDescription {
    std::string name;
    uint32_t id = 0;  // above 0xFFFF: a JEDEC ID; else the two-byte ID of a part without one
    uint32_t sizeKiB = 0;
    uint8_t sectorErase = 0x20;
    uint8_t chipErase = 0xC7;
    SpiProgramKind program = SpiProgramKind::Page;
    bool needsEwsr = false;
    bool protectedAtPowerUp = false;
    bool wpHeldLow = false;
};

// The part a description gives: its AB/90 answer is the manufacturer byte and the last ID byte
// for a JEDEC part, the ID itself for an older one; timings are those typical of a page-program
// or an AAI part. The name is cut to 23 characters.
SpiFlashPart PartFromDescription(const SpiFlashDescription& description);

// The fourteen parts the bench knows by name.
std::span<const SpiFlashPart> BuiltInSpiFlashParts();
// A built-in part by name, without regard to case; none if the name is not one.
const SpiFlashPart* FindSpiFlashPart(std::string_view name);
// The part an EC that keeps its firmware in an SPI flash carries when no part is named: W25X80,
// 1 MiB with page program.
const SpiFlashPart& DefaultSpiFlashPart();

}  // namespace bench
