// The open and close both forms of the kind-1 tunnel share. The open refuses, before it changes
// anything, a tunnel on FSMB bus 2 aimed at the first EC's own SMBus device: the controller would
// address its own chip. It then holds interrupts and runs the form's set-up; a failed set-up is
// put back by the close's own steps and the record cleared before the hold is let go.
#include "ecaccess/register_tunnel.h"

#include "ecaccess/register_helpers.h"
#include "ecaccess/register_tunnel_form.h"
#include "ecaccess/smb_host_design.h"
#include "platform/platform.h"

namespace {

// The first EC's own SMBus device address, which FSMB bus 2 reaches.
constexpr uint16_t kOwnSmbdAdr = 0x1B14;
constexpr int32_t kLoopbackBus = 2;
constexpr int32_t kLastBus = 3;

int PassesLoopbackCheck(EcsmbTunnel* t) {
    if (!IsFsmb(*t->controller.design) || t->busNo != kLoopbackBus) return 1;
    uint8_t own = 0;
    if (!ReadReg(t->inner, kOwnSmbdAdr, &own)) return 0;
    if (own != t->slaveAdr) return 1;
    plat::Printf("Bad parameters: /ecsmb 2 %02x.\n", t->slaveAdr);
    plat::Printf("SMBus port 2 addr %02x conflicts with 4F8x SMBDADR(0x1B14).\n", t->slaveAdr);
    plat::Printf("<ps> You can use /ecsmb 2 %02x to do loopback test.\n", own | 0x01);
    return 0;
}

const DesignSteps& StepsOf(const EcsmbTunnel* t, const RegisterTunnelForm& form) {
    return IsFsmb(*t->controller.design) ? form.fsmb : form.smb;
}

// The pins of the bus (FSMB) and then the design's steps, as one list.
struct SetUpList {
    SetUpStep steps[kMaxControllerSavedRegs];
    size_t count = 0;
};

SetUpList SetUpOf(const EcsmbTunnel* t, const DesignSteps& design) {
    SetUpList list;
    if (IsFsmb(*t->controller.design)) {
        for (const PinSetUp& pin : FsmbPinSetUp(t->busNo)) {
            list.steps[list.count++] = {pin.reg, false, pin.mask, pin.value, StepValue::Constant,
                                        true};
        }
    }
    for (const SetUpStep& step : design.setUp)
        list.steps[list.count++] = step;
    return list;
}

void Hold(EcsmbTunnel* t) {
    plat::HoldInterrupts();
    t->controller.holdsInterrupts = true;
}

// Last: a pending interrupt is honoured here and ends the program.
void ReleaseHeld(bool held) {
    if (held) plat::ReleaseInterrupts();
}

uint16_t CloseAddress(const EcsmbTunnel* t, const CloseStep& step) {
    if (!step.onBase) return step.reg;
    return static_cast<uint16_t>(t->controller.base + step.reg);
}

bool WroteAnything(const EcsmbTunnel* t) {
    const EcsmbController& c = t->controller;
    if (c.wroteUnsaved) return true;
    for (uint8_t i = 0; i < c.savedCount; ++i) {
        if (c.saved[i].word & kRegModified) return true;
    }
    return false;
}

int RunCloseStep(EcsmbTunnel* t, const CloseStep& step) {
    uint16_t reg = CloseAddress(t, step);
    const SavedRegister* saved = SavedRegisterAt(t, reg);
    switch (step.action) {
        case CloseAction::Restore:
            return saved ? RestoreReg(t->inner, reg, saved->word) : 1;
        case CloseAction::RestoreIdle:
            if (!saved || (saved->word & 0xFF) != 0) return 1;
            return RestoreReg(t->inner, reg, saved->word);
        case CloseAction::Rewrite: {
            if (!WroteAnything(t)) return 1;
            uint8_t byte = 0;
            return ReadReg(t->inner, reg, &byte) && WriteReg(t->inner, reg, byte);
        }
        case CloseAction::WriteIfTouched:
            return t->controller.wroteUnsaved ? WriteReg(t->inner, reg, step.value) : 1;
        case CloseAction::WriteIfComplete:
            return t->controller.setUpComplete ? WriteReg(t->inner, reg, step.value) : 1;
    }
    return 1;
}

}  // namespace

uint16_t StepAddress(const EcsmbTunnel* t, const SetUpStep& step) {
    if (!step.onBase) return step.reg;
    return static_cast<uint16_t>(t->controller.base + step.reg);
}

uint8_t StepValueOf(const EcsmbTunnel* t, const SetUpStep& step) {
    switch (step.source) {
        case StepValue::SlaveAdr:
            return t->slaveAdr;
        case StepValue::PlusOddBus:
            return static_cast<uint8_t>(step.value + (t->busNo & 1));
        case StepValue::Constant:
            break;
    }
    return step.value;
}

void SaveRegister(EcsmbTunnel* t, uint16_t reg, uint16_t word) {
    EcsmbController& c = t->controller;
    if (SavedRegister* saved = SavedRegisterAt(t, reg)) {
        saved->word = word;
        return;
    }
    if (c.savedCount < kMaxControllerSavedRegs) c.saved[c.savedCount++] = {reg, word};
}

SavedRegister* SavedRegisterAt(EcsmbTunnel* t, uint16_t reg) {
    EcsmbController& c = t->controller;
    for (uint8_t i = 0; i < c.savedCount; ++i) {
        if (c.saved[i].reg == reg) return &c.saved[i];
    }
    return nullptr;
}

int RunCloseSteps(EcsmbTunnel* t, std::span<const CloseStep> steps) {
    int ok = 1;
    for (const CloseStep& step : steps) {
        if (!RunCloseStep(t, step)) ok = 0;
    }
    return ok;
}

int RestoreRegisterTunnel(EcsmbTunnel* t, const RegisterTunnelForm& form) {
    int ok = RunCloseSteps(t, StepsOf(t, form).close);
    bool held = t->controller.holdsInterrupts;
    t->controller.holdsInterrupts = false;
    ReleaseHeld(held);
    return ok;
}

EcBus* OpenRegisterTunnel(EcsmbTunnel* record, const ConnConfig& config,
                          const RegisterTunnelForm& form) {
    if (!config.tunnelInner) {
        plat::Printf("The EC-SMBus tunnel has no first EC to go through.\n");
        return nullptr;
    }
    if (config.busNo < 0 || config.busNo > kLastBus) {
        plat::Printf("SMBus bus %d does not exist: the buses are 0 to 3.\n",
                     static_cast<int>(config.busNo));
        return nullptr;
    }
    const SmbHostDesign& design = SmbHostDesignOf(config.tunnelInner->chipId);
    FillEcsmbTunnel(record, config, nullptr);
    record->controller.design = &design;
    record->controller.base = SmbHostBase(design, config.busNo);
    record->controller.wait = form.wait;
    const DesignSteps& steps = StepsOf(record, form);
    record->ops = steps.ops;
    if (!PassesLoopbackCheck(record)) {
        *record = {};
        return nullptr;
    }
    Hold(record);
    SetUpList setUp = SetUpOf(record, steps);
    if (form.setUp(record, {setUp.steps, setUp.count})) {
        record->controller.setUpComplete = true;
        return &record->bus;
    }
    RunCloseSteps(record, steps.close);
    *record = {};
    ReleaseHeld(true);
    return nullptr;
}
