// The kind-1 tunnel that rewrites a set-up register only when it does not hold its value yet
// (ModifyReg), so that the close puts back exactly the registers the open rewrote and no other.
// Its waits are WaitReg's, with its line on a time-out.
#include <iterator>

#include "ecaccess/register_helpers.h"
#include "ecaccess/register_tunnel.h"
#include "ecaccess/register_tunnel_form.h"
#include "ecaccess/smb_host_design.h"
#include "ecaccess/smb_host_transaction.h"
#include "platform/platform.h"

namespace {

EcsmbTunnel record{};

constexpr SetUpStep kSmbSetUp[] = {
    {0x05, true, 0xFF, 0x00, StepValue::Constant, true},
    {0x04, true, 0xFF, 0x02, StepValue::Constant, true},
    {0x03, true, 0xFF, 0xC1, StepValue::PlusOddBus, true},
    {0x06, true, 0xFF, 0x28, StepValue::Constant, false},
    {0x0A, true, 0xFF, 0x00, StepValue::SlaveAdr, false},
    {0x08, true, 0xFF, 0x00, StepValue::Constant, false},
    {0x09, true, 0xFF, 0x00, StepValue::Constant, false},
};

// 0x28 goes back to B+6 only once the set-up had written it.
constexpr CloseStep kSmbClose[] = {
    {CloseAction::Restore, 0x05, true, 0},
    {CloseAction::Restore, 0x04, true, 0},
    {CloseAction::Restore, 0x03, true, 0},
    {CloseAction::WriteIfTouched, 0x06, true, 0x28},
};

constexpr SetUpStep kFsmbSetUp[] = {
    {0x15, true, 0xFF, 0x00, StepValue::Constant, true},
    {0x10, true, 0xFF, 0x11, StepValue::Constant, true},
    {0x13, true, 0xFF, 0x09, StepValue::Constant, true},
    {0x14, true, 0xFF, 0x09, StepValue::Constant, true},
    {0x1A, true, 0xFF, 0x00, StepValue::SlaveAdr, true},
    {0x19, true, 0xFF, 0x00, StepValue::Constant, false},
};

constexpr CloseStep kFsmbClose[] = {
    {CloseAction::Rewrite, 0x16, true, 0},  {CloseAction::Restore, 0x10, true, 0},
    {CloseAction::Restore, 0x13, true, 0},  {CloseAction::Restore, 0x14, true, 0},
    {CloseAction::Restore, 0x15, true, 0},  {CloseAction::Restore, 0x1A, true, 0},
    {CloseAction::Restore, 0x08, false, 0}, {CloseAction::Restore, 0x09, false, 0},
    {CloseAction::Restore, 0x48, false, 0}, {CloseAction::Restore, 0x49, false, 0},
    {CloseAction::Restore, 0x68, false, 0}, {CloseAction::Restore, 0x69, false, 0},
    {CloseAction::Restore, 0x71, false, 0}, {CloseAction::Restore, 0x78, false, 0},
};

int WaitThroughWaitReg(EcsmbTunnel* t, uint16_t status, uint8_t mask, uint8_t* last) {
    bool timedOut = false;
    if (WaitReg(t->inner, status, mask, mask, last, &timedOut)) return 1;
    if (timedOut) plat::Printf("%s", t->controller.design->timedOut);
    return 0;
}

int SetUpByModify(EcsmbTunnel* t, std::span<const SetUpStep> steps) {
    for (const SetUpStep& step : steps) {
        uint16_t reg = StepAddress(t, step);
        uint8_t value = StepValueOf(t, step);
        if (!step.saved) {
            t->controller.wroteUnsaved = true;
            if (!WriteReg(t->inner, reg, value)) return 0;
            continue;
        }
        uint16_t word = 0;
        int ok = ModifyReg(t->inner, reg, step.mask, value, &word);
        SaveRegister(t, reg, word);
        if (!ok) return 0;
    }
    return 1;
}

int Restore(EcsmbTunnel* t);

constexpr SmbTransactionOps kSmbOps{SmbHostWrite, SmbHostRead, SmbHostFollowSlaveAdr, Restore, 8};
constexpr SmbTransactionOps kFsmbOps{SmbHostWrite, SmbHostRead, SmbHostFollowSlaveAdr, Restore, 32};

constexpr RegisterTunnelForm kForm{
    .wait = WaitThroughWaitReg,
    .setUp = SetUpByModify,
    .smb = {kSmbSetUp, kSmbClose, &kSmbOps},
    .fsmb = {kFsmbSetUp, kFsmbClose, &kFsmbOps},
};

int Restore(EcsmbTunnel* t) {
    return RestoreRegisterTunnel(t, kForm);
}

}  // namespace

EcBus* BuildRegisterTunnel(const ConnConfig& config) {
    return OpenRegisterTunnel(&record, config, kForm);
}

void ResetRegisterTunnel() {
    record = {};
}
