// Programming the SPI flash: page program, byte program and the AAI sequences.
#include "flashtool/spi_program.h"

#include "flashtool/spi_status.h"

namespace {

int32_t At(uint32_t addr) {
    return static_cast<int32_t>(addr);
}

uint32_t Smaller(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// The AAI sequence over whole units: the first command carries the address, the later ones
// continue from it, and write disable ends the sequence.
int AaiUnits(const SpiFlash& flash, uint32_t addr, const uint8_t* data, uint32_t len,
             uint32_t unit) {
    uint8_t op = flash.desc.opProgram;
    if (!WriteEnable(flash) || !flash.Send(op, At(addr), data, unit) || !WaitFlashReady(flash))
        return 0;
    int ok = 1;
    for (uint32_t done = unit; ok && done < len; done += unit) {
        ok = flash.Send(op, kSpiNoAddress, data + done, unit) && WaitFlashReady(flash);
    }
    // Even after a failed unit the part is taken out of AAI mode.
    int ended = flash.Command(flash.desc.opWrdi);
    return ok && ended;
}

}  // namespace

int PageProgram(const SpiFlash& flash, uint32_t addr, const uint8_t* data, uint32_t len) {
    while (len > 0) {
        uint32_t piece = Smaller(len, kSpiPageSize - addr % kSpiPageSize);
        if (!WriteEnable(flash)) return 0;
        if (!flash.Send(flash.desc.opProgram, At(addr), data, piece)) return 0;
        if (!WaitCarriedOut(flash, "PageProgram()")) return 0;
        addr += piece;
        data += piece;
        len -= piece;
    }
    return 1;
}

int ByteProgram(const SpiFlash& flash, uint32_t addr, const uint8_t* data, uint32_t len) {
    for (uint32_t i = 0; i < len; ++i) {
        if (!WriteEnable(flash)) return 0;
        if (!flash.Send(kSpiOpByteProgram, At(addr + i), data + i, 1)) return 0;
        if (!WaitCarriedOut(flash, "ByteProgram()")) return 0;
    }
    return 1;
}

int AaiProgram(const SpiFlash& flash, uint32_t addr, const uint8_t* data, uint32_t len,
               uint32_t unit) {
    uint32_t lead = addr % unit ? Smaller(unit - addr % unit, len) : 0;
    if (!ByteProgram(flash, addr, data, lead)) return 0;
    addr += lead;
    data += lead;
    len -= lead;
    uint32_t middle = len - len % unit;
    if (middle > 0 && !AaiUnits(flash, addr, data, middle, unit)) return 0;
    return ByteProgram(flash, addr + middle, data + middle, len - middle);
}

int WriteSpiFlash(const SpiFlash& flash, uint32_t addr, const uint8_t* data, uint32_t len) {
    if (!UnprotectSpiFlash(flash)) return 0;
    switch (flash.desc.programMode) {
        case SpiProgramMode::AaiByte:
            return AaiProgram(flash, addr, data, len, 1);
        case SpiProgramMode::AaiWord:
            return AaiProgram(flash, addr, data, len, 2);
        default:
            return PageProgram(flash, addr, data, len);
    }
}
