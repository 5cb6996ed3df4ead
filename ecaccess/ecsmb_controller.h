// The state a kind-1 EC-SMBus tunnel keeps in its record: the first EC's host controller it
// drives and the registers its set-up changed, to be put back at close.
#pragma once

#include <cstddef>
#include <cstdint>

struct SmbHostDesign;
struct EcsmbTunnel;

// The most registers a set-up may save (the FSMB design with its pin set-up saves ten, its
// save-all form eleven).
constexpr size_t kMaxControllerSavedRegs = 16;

// A register the set-up read, in the ModifyReg form: the old byte, bit 15 when it was rewritten.
struct SavedRegister {
    uint16_t reg;
    uint16_t word;
};

// How a copy waits for the end of a transaction: 1 once `mask` shows in the status register with
// `last` the status read, 0 after the wait printed why it failed.
using SmbHostWait = int (*)(EcsmbTunnel* t, uint16_t status, uint8_t mask, uint8_t* last);

struct EcsmbController {
    uint16_t base;  // B: 0xFF90/0xFFD0 (SMB) or 0x1600/0x1700 (FSMB)
    const SmbHostDesign* design;
    SmbHostWait wait;
    SavedRegister saved[kMaxControllerSavedRegs];
    uint8_t savedCount;
    // The set-up wrote (or tried to write) a register it does not save.
    bool wroteUnsaved;
    // Every step of the set-up succeeded.
    bool setUpComplete;
    // The record holds interrupts from the set-up's first change until its close.
    bool holdsInterrupts;
};
