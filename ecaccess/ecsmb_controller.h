// The state a kind-1 EC-SMBus tunnel keeps in its record: the first EC's host controller it
// drives and the registers its set-up changed, to be put back at close.
#pragma once

#include <cstddef>
#include <cstdint>

// The most registers a set-up may save (the FSMB design with its pin set-up saves thirteen).
constexpr size_t kMaxControllerSavedRegs = 16;

struct EcsmbController {
    uint16_t base;  // B: 0xFF90/0xFFD0 (SMB) or 0x1600/0x1700 (FSMB)
    // One word per saved register, in the ModifyReg form: the old byte, bit 15 when it was
    // rewritten. Which register each word belongs to is the design's.
    uint16_t saved[kMaxControllerSavedRegs];
};
