// Sending a Vux command through the bridge: the message loaded and started in one transaction on
// the bridge, then the wait for the transmitter and the target's GoodCRC.
#include "debugif/bmc_registers.h"
#include "debugif/vux_bmc.h"
#include "debugif/vux_bus.h"
#include "ecaccess/register_helpers.h"
#include "platform/platform.h"

namespace {

// The GoodCRC acknowledges the message sent: bits 15-8 carry the MessageID (bit 0 set by the
// target's port), bits 7-0 the GoodCRC type and Spec Revision 2.0.
bool IsGoodCrcFor(const uint8_t header[2], uint8_t msgId) {
    return (header[0] & 0x01) && ((header[0] >> 1) & 7) == (msgId & 7) &&
           (header[1] & 0x0F) == bmc::kTypeGoodCrc && (header[1] >> 6) == bmc::kSpecRevision20;
}

}  // namespace

// The received VDM header's opcode and first data byte are cleared with the load, so that an
// answer of an earlier command cannot pass for this one's.
int CVuxOverC50Bmc::SendVdm(uint8_t msgId, uint8_t opcode, const uint8_t* data, int32_t d,
                            bool expectReply) {
    VuxBus& bridge = *VuxBusOf(inner_);
    void* ctx = bridge.bus.ctx;
    const uint8_t clearRx[2] = {0x00, 0x00};
    const uint8_t header = bmc::TxHeaderHigh(d, msgId);
    const uint8_t clearEvents = bmc::kClearEvents;
    const uint8_t status = bmc::kStatusBeforeTx;
    const uint8_t start = sop2_ ? bmc::kTxStartSop2 : bmc::kTxStartSop1;
    bridge.Begin(ctx);
    bridge.QueueWrite(ctx, bmc::kRxVdmOpcode, clearRx, 2);
    bridge.QueueWrite(ctx, bmc::kTxHeaderHigh, &header, 1);
    bridge.QueueWrite(ctx, bmc::kTxVdmOpcode, &opcode, 1);
    if (d > 0) bridge.QueueWrite(ctx, bmc::kTxData, data, d);
    bridge.QueueWrite(ctx, bmc::kEvents, &clearEvents, 1);
    bridge.QueueWrite(ctx, bmc::kStatus, &status, 1);
    bridge.QueueWrite(ctx, bmc::kTxStart, &start, 1);
    if (!bridge.End(ctx, nullptr, 0)) return 0;
    return WaitTx(msgId, expectReply || HasAckPhase(opcode));
}

// A message without an answer is known to have arrived whole only by a quiet status.
int CVuxOverC50Bmc::WaitTx(uint8_t msgId, bool expect) {
    constexpr uint8_t kSent = bmc::kEventTxDone | bmc::kEventGoodCrc;
    uint8_t last = 0;
    if (!WaitReg(inner_, bmc::kEvents, kSent, kSent, &last)) {
        if (!(last & bmc::kEventTxDone)) plat::Printf("TX PF timeout!\n");
        if (!(last & bmc::kEventGoodCrc)) plat::Printf("Good-CRC-received PF timeout!\n");
        return 0;
    }
    uint8_t goodCrc[2] = {};
    if (!ReadRegs(inner_, bmc::kGoodCrcHeader, goodCrc, 2)) return 0;
    if (!IsGoodCrcFor(goodCrc, msgId)) {
        // The target acknowledged some other message: this one may never have arrived, and
        // nothing above the carrier would say why the command failed.
        plat::Printf("Good-CRC header error (0x%02X 0x%02X)!\n", goodCrc[0], goodCrc[1]);
        return 0;
    }
    if (expect) return 1;
    uint8_t status = 0;
    if (!ReadReg(inner_, bmc::kStatus, &status)) return 0;
    if (status == 0) return 1;
    PrintBmcStatus(status);
    return 0;
}
