// Chip families, told apart by chip ID (whole or masked with 0xFFF0), and the register addresses
// that differ between them.
#pragma once

#include <cstdint>
#include <span>

enum class ChipFamily : uint8_t {
    Unknown,
    C5x,
    F5D10,
    F5D2x,
    F6E0x,
    F7A46,
    F7B5x,
    F7C7x,
    F7D80,
    F7D90,
    F7DAx,
    F4F70,
    F4F8x,
    F4F9x,
};

// A family as the chip ID tells it: (chip ID & mask) == id.
struct ChipFamilyEntry {
    ChipFamily family;
    const char* label;
    uint16_t id;
    uint16_t mask;  // 0xFFFF: the whole ID; 0xFFF0: the ID's last digit is the model's
};

// Every family the library knows, in the order they are looked for.
std::span<const ChipFamilyEntry> ChipFamilies();

ChipFamily FamilyOf(uint16_t chipId);
// The family's label ("4F8x"), "unknown" for an ID of no family.
const char* FamilyLabel(ChipFamily family);

// Whether the chip's family is one of `families`.
bool IsFamilyOf(uint16_t chipId, std::span<const ChipFamily> families);

// Whether the chip keeps its firmware in an embedded flash, by the profile's families.
bool IsEbdFlashChipId(uint16_t chipId);

struct RegisterMap {
    uint16_t regMiscA;
    uint16_t regMiscB;
    uint16_t regMcuReset;  // bit 0 holds the 8051 in reset
    uint16_t regMcuReset2;
    uint16_t regWdt;
    uint16_t regWdt2;
    uint16_t regEfCtrl;  // control and status of the embedded flash
    uint16_t regEfCmd;
    uint16_t regEfAdrL;
    uint16_t regEfAdrM;
    uint16_t regEfAdrH;
    uint16_t regEfData2;  // data to program
    uint16_t regEfData;   // data read
    uint16_t regEfAux;
    uint16_t regXbiA;
    uint16_t regXbiB;
    uint32_t efPageStride;  // bytes per trim page of the information area
    uint32_t efSize;        // embedded flash size in bytes
    // The SPI host's data-in, data-out and control registers (the flash engines' map only; zero
    // in the console's).
    uint16_t regSpiIn;
    uint16_t regSpiOut;
    uint16_t regSpiCtrl;
};

// The map a connection keeps from its open on (EcConnection::map): the one copy every reader,
// the flash engines included, reads through the connection it works on.
RegisterMap RegisterMapFor(uint16_t chipId, uint8_t chipRev);
