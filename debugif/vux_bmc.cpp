#include "debugif/vux_bmc.h"

#include <new>

#include "debugif/bmc_registers.h"
#include "debugif/vux_bus.h"
#include "ecaccess/chip_family.h"
#include "ecaccess/register_helpers.h"
#include "platform/platform.h"

namespace {

struct RegisterSetUp {
    uint32_t addr;
    uint8_t bytes[4];
    int32_t len;
};

// The BMC registers that stay the same for every message: the receiver's and transmitter's
// set-up, the header's low byte with a first high byte, and the VDM header below the opcode.
constexpr RegisterSetUp kSetUp[] = {
    {bmc::kEnable, {bmc::kEnableValue}, 1},
    {bmc::kTxHeaderHigh, {bmc::TxHeaderHigh(0, 0), bmc::kHeaderLow}, 2},
    {bmc::kTxVdmHeader, {bmc::kVdmHeader[0], bmc::kVdmHeader[1], bmc::kVdmHeader[2], 0x00}, 4},
};

}  // namespace

CVuxOverC50Bmc::~CVuxOverC50Bmc() {
    CVuxOverC50Bmc::Close();
}

// The bridge must be a C5x reached over a Vux link: the halt and each message's single
// transaction need the link's operations, and the BMC registers are a C5x's (on another chip
// they are whatever that chip keeps there). Anything else is refused before the bridge is
// touched.
int CVuxOverC50Bmc::Attach() {
    if (!holding_) plat::HoldInterrupts();
    holding_ = true;
    if (!VuxBusOf(inner_)) {
        plat::Printf("VUX-over-C5xBMC: the bridge must be reached over a VUX connection\n");
        return 0;
    }
    if (FamilyOf(inner_->chipId) != ChipFamily::C5x) {
        plat::Printf("VUX-over-C5xBMC: chip %04X is not a C5x bridge\n", inner_->chipId);
        return 0;
    }
    StopBridge();
    return SetUpBmc();
}

// A halt that fails is warned about and the open goes on.
int CVuxOverC50Bmc::StopBridge() {
    CVux& bridge = *VuxBusOf(inner_)->vux;
    if (!bridge.Stop()) {
        plat::Printf("Warning: Failed to VUX-stop BMC bridge.\n");
        return 0;
    }
    bridge.SetHalted(true);
    return 1;
}

int CVuxOverC50Bmc::SetUpBmc() {
    const uint8_t config = sop2_ ? bmc::kConfigSop2 : bmc::kConfigSop1;
    if (!WriteRegs(inner_, bmc::kConfig, &config, 1)) return 0;
    for (const RegisterSetUp& step : kSetUp) {
        if (!WriteRegs(inner_, step.addr, step.bytes, step.len)) return 0;
    }
    return 1;
}

// The close sends nothing to the bridge: its 8051 stays halted, and its BMC registers as the last
// message left them. Letting the core go would need a reset of the bridge, whose firmware owns
// the Type-C port's power contract, so the tool leaves that to the board.
int CVuxOverC50Bmc::Close() {
    int ok = 1;
    if (opened_) {
        opened_ = 0;
        ok = CloseSession();
    }
    inner_ = nullptr;
    // Last: a pending interrupt is honoured here and ends the program.
    if (holding_) {
        holding_ = false;
        plat::ReleaseInterrupts();
    }
    return ok;
}

// A command or an answer longer than a message holds never goes out half-sent.
int CVuxOverC50Bmc::ExecuteOne(const uint8_t* bytes, int32_t len, uint8_t* out, int32_t respLen,
                               int32_t) {
    const int32_t answer = HasAckPhase(bytes[0]) ? respLen + 1 : respLen;
    if (len - 1 > bmc::kMaxData || answer > bmc::kMaxData) {
        plat::Printf("VUX-over-C5xBMC: command %02X does not fit one message\n", bytes[0]);
        return 0;
    }
    if (!SendVdm(0, bytes[0], bytes + 1, len - 1, respLen != 0)) return 0;
    return ReceiveResponse(bytes[0], out, respLen);
}

CVuxOverC50Bmc* OpenVuxBmc(EcConnection* inner, int32_t sop2) {
    CVuxOverC50Bmc* vux = new (std::nothrow) CVuxOverC50Bmc(inner, sop2);
    if (!vux) return nullptr;
    if (vux->Attach() && vux->ReadId()) return vux;
    // The close's release honours a pending interrupt, which ends the program: the object goes
    // first.
    plat::HoldInterrupts();
    vux->Close();
    delete vux;
    plat::ReleaseInterrupts();
    return nullptr;
}
