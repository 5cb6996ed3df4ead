// The flash tool's kind-1 tunnel: its set-up reads every register it will touch first and then
// writes each one, whatever it held, and its close writes every one of them back. Its waits poll
// on their own for 3 whole seconds, with lines of their own for a failed status read and a
// time-out, and end as soon as any awaited bit shows.
#include "ecaccess/register_helpers.h"
#include "ecaccess/register_tunnel.h"
#include "ecaccess/register_tunnel_form.h"
#include "ecaccess/smb_host_design.h"
#include "ecaccess/smb_host_transaction.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kKind = 1;
constexpr uint32_t kWaitSeconds = 3;

EcsmbTunnel record{};

constexpr SetUpStep kSmbSetUp[] = {
    {0x05, true, 0xFF, 0x00, StepValue::Constant, true},
    {0x06, true, 0xFF, 0x28, StepValue::Constant, true},
    {0x04, true, 0xFF, 0x02, StepValue::Constant, true},
    {0x03, true, 0xFF, 0xC1, StepValue::PlusOddBus, true},
    {0x0A, true, 0xFF, 0x00, StepValue::SlaveAdr, true},
    {0x08, true, 0xFF, 0x00, StepValue::Constant, true},
    {0x09, true, 0xFF, 0x00, StepValue::Constant, true},
};

// The protocol register goes back only when it was idle: another value would start the
// transaction it names again.
constexpr CloseStep kSmbClose[] = {
    {CloseAction::Restore, 0x05, true, 0}, {CloseAction::Restore, 0x06, true, 0},
    {CloseAction::Restore, 0x04, true, 0}, {CloseAction::Restore, 0x03, true, 0},
    {CloseAction::Restore, 0x0A, true, 0}, {CloseAction::RestoreIdle, 0x08, true, 0},
    {CloseAction::Restore, 0x09, true, 0}, {CloseAction::WriteIfComplete, 0x06, true, 0x28},
};

constexpr SetUpStep kFsmbSetUp[] = {
    {0x15, true, 0xFF, 0x00, StepValue::Constant, true},
    {0x10, true, 0xFF, 0x11, StepValue::Constant, true},
    {0x13, true, 0xFF, 0x09, StepValue::Constant, true},
    {0x14, true, 0xFF, 0x09, StepValue::Constant, true},
    {0x1A, true, 0xFF, 0x00, StepValue::SlaveAdr, true},
    {0x19, true, 0xFF, 0x00, StepValue::Constant, true},
};

constexpr CloseStep kFsmbClose[] = {
    {CloseAction::Rewrite, 0x16, true, 0},  {CloseAction::Restore, 0x10, true, 0},
    {CloseAction::Restore, 0x13, true, 0},  {CloseAction::Restore, 0x14, true, 0},
    {CloseAction::Restore, 0x15, true, 0},  {CloseAction::Restore, 0x1A, true, 0},
    {CloseAction::Restore, 0x19, true, 0},  {CloseAction::Restore, 0x08, false, 0},
    {CloseAction::Restore, 0x09, false, 0}, {CloseAction::Restore, 0x48, false, 0},
    {CloseAction::Restore, 0x49, false, 0}, {CloseAction::Restore, 0x68, false, 0},
    {CloseAction::Restore, 0x69, false, 0}, {CloseAction::Restore, 0x71, false, 0},
    {CloseAction::Restore, 0x78, false, 0},
};

int WaitOwnPoll(EcsmbTunnel* t, uint16_t status, uint8_t mask, uint8_t* last) {
    const SmbHostDesign& design = *t->controller.design;
    uint32_t start = plat::Seconds();
    for (;;) {
        if (!ReadReg(t->inner, status, last)) {
            plat::Printf("%s", design.readFailed);
            return 0;
        }
        if (*last & mask) return 1;
        if (plat::Seconds() - start >= kWaitSeconds) break;
    }
    plat::Printf("%s", design.timedOut);
    return 0;
}

// Every register is saved before the first write; a register counts as rewritten from the moment
// its write is tried, so a failed set-up puts back what it may have reached.
int SetUpSaveAll(EcsmbTunnel* t, std::span<const SetUpStep> steps) {
    for (const SetUpStep& step : steps) {
        uint16_t reg = StepAddress(t, step);
        uint8_t byte = 0;
        if (!ReadReg(t->inner, reg, &byte)) return 0;
        SaveRegister(t, reg, byte);
    }
    for (const SetUpStep& step : steps) {
        uint16_t reg = StepAddress(t, step);
        SavedRegister* saved = SavedRegisterAt(t, reg);
        uint8_t old = static_cast<uint8_t>(saved->word);
        saved->word |= kRegModified;
        uint8_t value = static_cast<uint8_t>((old & ~step.mask) | StepValueOf(t, step));
        if (!WriteReg(t->inner, reg, value)) return 0;
    }
    return 1;
}

int Restore(EcsmbTunnel* t);

constexpr SmbTransactionOps kSmbOps{SmbHostWrite, SmbHostRead, SmbHostFollowSlaveAdr, Restore, 8};
constexpr SmbTransactionOps kFsmbOps{SmbHostWrite, SmbHostRead, SmbHostFollowSlaveAdr, Restore, 32};

constexpr RegisterTunnelForm kForm{
    .wait = WaitOwnPoll,
    .setUp = SetUpSaveAll,
    .smb = {kSmbSetUp, kSmbClose, &kSmbOps},
    .fsmb = {kFsmbSetUp, kFsmbClose, &kFsmbOps},
};

int Restore(EcsmbTunnel* t) {
    return RestoreRegisterTunnel(t, kForm);
}

}  // namespace

EcBus* BuildSaveAllRegisterTunnel(const ConnConfig& config) {
    if (config.ecsmbKind != kKind) {
        plat::Printf("EC-SMBus tunnel kind %d is not built in.\n",
                     static_cast<int>(config.ecsmbKind));
        return nullptr;
    }
    return OpenRegisterTunnel(&record, config, kForm);
}

void ResetSaveAllRegisterTunnel() {
    record = {};
}
