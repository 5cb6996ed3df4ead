// The first EC's two SMBus host controllers, which a kind-1 tunnel drives itself: the SMB
// controller of most chips and the FSMB controller of 4F8x and 4F9x. Both hold the protocol,
// status, address, command, data and count fields of an SMBus request, at offsets of their own
// from a base chosen by the bus; FSMB carries 32 data bytes, SMB 8, and FSMB needs the bus's pins
// set up before it is used.
#pragma once

#include <cstdint>
#include <span>

struct SmbHostDesign {
    uint16_t base[2];  // buses 0 and 1, buses 2 and 3
    // Offsets from the base. Writing the protocol starts the transaction; the status has the
    // done bit (7) and the code (bits 4-0); the count is written as n & 0x1F.
    uint8_t protocol;
    uint8_t status;
    uint8_t slaveAdr;
    uint8_t command;
    uint8_t data;
    uint8_t count;
    int32_t window;    // data bytes a transaction carries at most
    uint8_t dumpFrom;  // the sixteen registers a status error shows start here
    // The lines of its wait: a time-out, a status read that failed (the flash tool's own wait),
    // and a status error, given the name, or the code and the name when errorShowsCode.
    const char* timedOut;
    const char* readFailed;
    const char* statusError;
    bool errorShowsCode;
};

extern const SmbHostDesign kSmbDesign;
extern const SmbHostDesign kFsmbDesign;

// The controller of a first EC with this chip ID: FSMB on 4F8x and 4F9x, else SMB.
const SmbHostDesign& SmbHostDesignOf(uint16_t firstEcChipId);
uint16_t SmbHostBase(const SmbHostDesign& design, int32_t busNo);
bool IsFsmb(const SmbHostDesign& design);

// One register of the FSMB pin set-up: the masked bits become `value`.
struct PinSetUp {
    uint16_t reg;
    uint8_t mask;
    uint8_t value;
};
// The pins of bus 0 to 3, in the order they are set up.
std::span<const PinSetUp> FsmbPinSetUp(int32_t busNo);
// Every pin register, in the order a close puts them back.
std::span<const uint16_t> FsmbPinRestoreOrder();
