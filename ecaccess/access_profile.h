// What differs between the programs built on the EC access library, held as data: each program
// has one constant profile and hands it to ResetEcAccessState at its entry, before anything else.
// Where the programs run wholly different algorithms (the chip-ID procedure, the index I/O
// transport, the embedded flash's ready wait), the profile points at the one the program uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ecaccess/chip_family.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/transport_table.h"
#include "ecaccess/trim_tables.h"

struct ChipIdentity;

// One pass of a chip-ID procedure; 0 when a register read failed.
using ChipIdProcedure = int (*)(EcConnection* conn, ChipIdentity* id);

// A bit that hides the chip-ID registers while it is set; the procedure clears it around its
// reads and puts it back afterwards.
struct IdHidingBit {
    uint16_t reg;
    uint8_t bit;
};
// The most hiding bits a profile may name.
constexpr size_t kMaxIdHidingBits = 4;

// Waits after an embedded-flash command until (ctrl & mask) == value: 1 when the controller is
// ready, 0 after the wait printed its lines.
using EbdReadyWait = int (*)(EcConnection* conn, uint16_t ctrl, uint8_t mask, uint8_t value);

struct EcAccessProfile {
    ChipIdProcedure readChipId;
    std::span<const IdHidingBit> idHidingBits;
    // Families whose open reads 0x143F and, with 0xE in its low four bits, writes 0xD8 to 0x1027.
    std::span<const ChipFamily> openFixFamilies;
    // Families that keep their firmware in an embedded flash (IsEbdFlashChip).
    std::span<const ChipFamily> ebdFlashFamilies;
    // The register map as the flash engines read it: with the SPI host's registers, and with
    // embedded-flash sizes only for chips that have an embedded flash.
    bool flashEngineMap;
    // WaitReg's time-out line, a format given the address, mask, value and last byte read.
    const char* waitRegTimeout;
    // How an information-area read waits for the embedded flash after its command.
    EbdReadyWait waitEbdReady;
    // The families the program loads trim data on, with their tables.
    std::span<const FamilyTrim> trimFamilies;
    // EcLoadTrimData's failure line, a format given a phase: the phase asked for when
    // trimFailedShowsPhase, else 0.
    const char* trimFailed;
    bool trimFailedShowsPhase;
    // Whether ReadRegs and WriteRegs pass through the register trace (switched by
    // SetRegisterTrace).
    bool registerTrace;
    // One row per connection type the program knows (transport_table.h).
    std::span<const TransportRow> transports;
    // The state of the services that are no transport, put back by ResetEcAccessState with the
    // transports' own.
    std::span<const StateReset> serviceResets;
};

// Makes `profile` the library's profile and puts the connection pool (with the register maps its
// connections keep), the static transport records (the previous profile's and this one's) and
// the trace switch back to their initial values. Every program entry calls it first.
void ResetEcAccessState(const EcAccessProfile& profile);
const EcAccessProfile& ActiveAccessProfile();
