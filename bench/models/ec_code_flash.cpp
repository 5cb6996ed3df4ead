/*
 * Carries out range-checked commands on the flash array and reports each one's error code, busy
 * time and data length. A caller asks Refusal first and does the work only when it returns
 * nothing, because the erase, program and read methods do not repeat those checks.
 */
#include "bench/models/ec_code_flash.h"

#include <cstdarg>

namespace bench {

EcCodeFlash::EcCodeFlash(EbdFlashController& flash, std::string lead)
    : flash_(flash), problems_(std::move(lead)) {}

uint8_t EcCodeFlash::CheckRange(const RamRangeRule& rule, uint32_t address, uint32_t size) const {
    // With kRamWholeArray all three become Size(), so only address 0 with exactly Size() bytes
    // passes.
    const uint32_t align = rule.align ? rule.align : Size();
    const uint32_t minSize = rule.minSize ? rule.minSize : Size();
    const uint32_t maxSize = rule.maxSize ? rule.maxSize : Size();
    if (address >= Size() || address % align != 0) return kRamErrorInvalidAddress;
    if (size < minSize || size > maxSize) return kRamErrorInvalidSize;
    // The first check left address below Size(), so the subtraction cannot wrap, whereas address +
    // size could for a huge size.
    if (size > Size() - address) return kRamErrorInvalidAddressSize;
    return kRamErrorNone;
}

bool EcCodeFlash::Touches(const std::vector<Range>& ranges, uint32_t address, uint32_t size) {
    for (const Range& r : ranges) {
        // Both ranges are half-open: with [0x1000, 0x2000) protected, 0x80 bytes at 0x0F80 end
        // just short of it, and 0x81 bytes touch it.
        if (address < r.end && r.first < address + size) return true;
    }
    return false;
}

bool EcCodeFlash::WriteProtected(uint32_t address, uint32_t size) const {
    return Touches(writeProtected_, address, size);
}

bool EcCodeFlash::ReadProtected(uint32_t address, uint32_t size) const {
    return Touches(readProtected_, address, size);
}

std::optional<RamOutcome> EcCodeFlash::Refusal(const RamRangeRule& rule, uint32_t address,
                                               uint32_t size, Access access) const {
    if (uint8_t error = CheckRange(rule, address, size)) return Answer(error);
    if (access == Access::Write && WriteProtected(address, size))
        return Answer(kRamErrorWriteProtected);
    if (access == Access::Read && ReadProtected(address, size))
        return Answer(kRamErrorReadProtected);
    return std::nullopt;
}

RamOutcome EcCodeFlash::EraseAll() {
    Array().EraseAll();
    return {kRamErrorNone, Timing().chipEraseUs, 0};
}

RamOutcome EcCodeFlash::ErasePage(uint32_t address) {
    Array().ErasePage(address);
    return {kRamErrorNone, Timing().pageEraseUs, 0};
}

// One page-program cycle for every page the bytes touch.
RamOutcome EcCodeFlash::Program(uint32_t address, std::span<const uint8_t> bytes) {
    uint32_t notErased = 0;
    uint32_t firstNotErased = 0;
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        // A byte that was not erased does not stop the loop; the whole run is summed up in one
        // problem line, and the answer still carries no error.
        if (Array().Program(address + i, bytes[i])) continue;
        if (notErased++ == 0) firstNotErased = address + i;
    }
    if (notErased) {
        Problem("program at %06X over %u byte(s) not erased, the first at %06X", address,
                static_cast<unsigned>(notErased), firstNotErased);
    }
    // Needs at least one byte, since the last address comes from the size minus one.
    const uint32_t last = address + static_cast<uint32_t>(bytes.size()) - 1;
    // Counts pages touched, not bytes: two bytes on either side of a page boundary cost two
    // program cycles.
    const uint64_t pages = EbdFlashArray::PageOf(last) / EbdFlashArray::kPageSize -
                           EbdFlashArray::PageOf(address) / EbdFlashArray::kPageSize + 1;
    return {kRamErrorNone, pages * Timing().pageProgramUs, 0};
}

RamOutcome EcCodeFlash::Read(uint32_t address, uint32_t size, RamData& data) {
    for (uint32_t i = 0; i < size; ++i)
        data[i] = Array().At(address + i);
    // Busy time grows with each byte read, and the last field tells how many bytes of `data` are
    // valid.
    return {kRamErrorNone, size * Timing().readUs, size};
}

void EcCodeFlash::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
