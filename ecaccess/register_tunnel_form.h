// What the two forms of the kind-1 tunnel share: the set-up and close written as steps (the
// forms differ in how they run a set-up and in their step lists), the open that checks, holds
// interrupts, sets up and undoes a failed set-up, and the close.
#pragma once

#include <cstdint>
#include <span>

#include "ecaccess/ecsmb_tunnel.h"

// Where a step's value comes from.
enum class StepValue : uint8_t {
    Constant,
    SlaveAdr,
    PlusOddBus,  // the constant, plus one on buses 1 and 3
};

// One register of a set-up: the masked bits become the value. `saved` steps keep the old byte
// for the close; the others are plain writes.
struct SetUpStep {
    uint16_t reg;  // an offset from the base when onBase, else an address (the FSMB pins)
    bool onBase;
    uint8_t mask;
    uint8_t value;
    StepValue source;
    bool saved;
};

enum class CloseAction : uint8_t {
    Restore,          // a saved register whose word has bit 15 gets its old byte back
    RestoreIdle,      // the same, only when the old byte is 0 (a protocol register: any other
                      // value would start a transaction)
    Rewrite,          // read and written back unchanged, once the set-up wrote anything
    WriteIfTouched,   // the value, once the set-up had written an unsaved register
    WriteIfComplete,  // the value, once the whole set-up had succeeded
};

struct CloseStep {
    CloseAction action;
    uint16_t reg;  // an offset from the base when onBase, else an address
    bool onBase;
    uint8_t value;
};

// A form's way with one design.
struct DesignSteps {
    std::span<const SetUpStep> setUp;  // on FSMB after the pin set-up
    std::span<const CloseStep> close;
    const SmbTransactionOps* ops;
};

struct RegisterTunnelForm {
    SmbHostWait wait;
    // Runs the steps (on FSMB the pins first), saving into t->controller; 0 on a failed access,
    // with what it changed recorded for the close.
    int (*setUp)(EcsmbTunnel* t, std::span<const SetUpStep> steps);
    DesignSteps smb;
    DesignSteps fsmb;
};

// The open of kind 1 into `record`: the loopback check, then the set-up under an interrupt hold;
// a failed set-up is put back and the record cleared.
EcBus* OpenRegisterTunnel(EcsmbTunnel* record, const ConnConfig& config,
                          const RegisterTunnelForm& form);
// The close's steps, every one tried; 0 when one failed.
int RunCloseSteps(EcsmbTunnel* t, std::span<const CloseStep> steps);
// The record's close restore: its design's close steps, then the interrupt hold let go (a
// pending interrupt is honoured there, once the first EC is put back).
int RestoreRegisterTunnel(EcsmbTunnel* t, const RegisterTunnelForm& form);

uint16_t StepAddress(const EcsmbTunnel* t, const SetUpStep& step);
uint8_t StepValueOf(const EcsmbTunnel* t, const SetUpStep& step);
// A register read by the set-up, kept for the close.
void SaveRegister(EcsmbTunnel* t, uint16_t reg, uint16_t word);
SavedRegister* SavedRegisterAt(EcsmbTunnel* t, uint16_t reg);
