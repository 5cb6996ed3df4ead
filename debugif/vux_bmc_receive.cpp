// Receiving a Vux answer through the bridge: the wait for a message and a quiet receiver, the
// checks of the message against the command it answers, and the answer's acknowledge framing.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "debugif/bmc_registers.h"
#include "debugif/vux_bmc.h"
#include "ecaccess/register_helpers.h"
#include "platform/platform.h"

namespace {

struct StatusText {
    uint8_t bit;
    const char* text;
};

constexpr StatusText kStatusTexts[] = {
    {0x40, "Rx Bit Error (Over tolerance setting)\n"},
    {0x20, "BIST Carrier Mode 2\n"},
    {0x10, "BIST Test Data\n"},
    {0x08, "Rx length Error\n"},
    {0x04, "K-code Error\n"},
    {0x02, "Transmitting Good CRC\n"},
    {0x01, "CC Bus busy\n"},
};

// Where the parts of the received message lie in the block read from 0x0630.
constexpr int kPacket = 0;
constexpr int kHeaderHigh = 2;  // BMCRXHL
constexpr int kHeaderLow = 3;   // BMCRXHH
constexpr int kVdm = 4;         // BMCRXD0

// The message must come from the cable plug addressed, as a Vendor_Defined message of Spec
// Revision 2.0 with MessageID 0, and carry as many data objects as the answer needs.
bool IsAnswerHeader(uint8_t hh, uint8_t hl, uint8_t ndo) {
    return (hh & 0x0F) == bmc::kTypeVendorDefined && (hh >> 6) == bmc::kSpecRevision20 &&
           (hl & 0x01) && ((hl >> 1) & 7) == 0 && ((hl >> 4) & 7) == ndo;
}

}  // namespace

void CVuxOverC50Bmc::PrintBmcStatus(uint8_t value) {
    for (const StatusText& status : kStatusTexts) {
        if (value & status.bit) plat::Printf("%s", status.text);
    }
}

int CVuxOverC50Bmc::WaitRx() {
    if (!WaitReg(inner_, bmc::kEvents, bmc::kEventReceived, bmc::kEventReceived, nullptr)) {
        plat::Printf("RX PF timeout!\n");
        return 0;
    }
    constexpr uint8_t kBusy = bmc::kStatusCcBusy | bmc::kStatusTxGoodCrc;
    uint8_t last = 0xFF;
    if (!WaitReg(inner_, bmc::kStatus, kBusy, 0x00, &last)) {
        if (last & bmc::kStatusTxGoodCrc) plat::Printf("Transmitting-good-CRC timeout!\n");
        if (last & bmc::kStatusCcBusy) plat::Printf("CC bus busy!\n");
        return 0;
    }
    if (last == 0) return 1;
    PrintBmcStatus(last);
    return 0;
}

int CVuxOverC50Bmc::ReceiveResponse(uint8_t opcode, uint8_t* out, int32_t n) {
    const bool ack = HasAckPhase(opcode);
    const int32_t r = ack ? n + 1 : n;
    if (r == 0) return 1;
    if (r > bmc::kMaxData) return 0;  // refused with its line before it was sent
    if (!WaitRx()) return 0;
    uint8_t rx[bmc::kRxHeadBytes + bmc::kMaxData] = {};
    if (!ReadRegs(inner_, bmc::kRxPacket, rx, r + bmc::kRxHeadBytes)) return 0;
    const uint8_t ndo = bmc::DataObjects(r);
    const uint8_t packet = rx[kPacket];
    if ((packet & 7) != ndo || ((packet >> 4) & 7) != sop2_) {
        plat::Printf("ReceiveResponse: invalid BMCRXB value (%02X)\n", packet);
        return 0;
    }
    const uint8_t hl = rx[kHeaderHigh];
    const uint8_t hh = rx[kHeaderLow];
    if (!IsAnswerHeader(hh, hl, ndo)) {
        plat::Printf("ReceiveResponse: invalid BMCRXHH,L value (%02X,%02X)\n", hh, hl);
        return 0;
    }
    const uint8_t* vdm = rx + kVdm;
    if (!std::equal(std::begin(bmc::kVdmHeader), std::end(bmc::kVdmHeader), vdm) ||
        vdm[3] != opcode) {
        plat::Printf(
            "ReceiveResponse: invalid BMCRXD0_3124~0700 value(VDM header) "
            "(%02X,%02X,%02X,%02X)\n",
            vdm[3], vdm[2], vdm[1], vdm[0]);
        return 0;
    }
    const uint8_t* answer = rx + bmc::kRxHeadBytes;
    if (n > 0 && ack) return ScanAckCopy(answer, r, out, n);
    if (n > 0) {
        std::memcpy(out, answer, static_cast<size_t>(n));
        return 1;
    }
    return ScanAck(answer, r);
}
